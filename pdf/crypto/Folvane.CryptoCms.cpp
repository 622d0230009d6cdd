// CMS SignedData: building, adding unsigned attributes, reading and checking; RFC 3161
// requests, responses and tokens.
#include "pdf/crypto/Folvane.CryptoCms.h"

#include "pdf/core/Folvane.Random.h"

namespace {

const char* const kOidContentType = "1.2.840.113549.1.9.3";
const char* const kOidMessageDigest = "1.2.840.113549.1.9.4";
const char* const kOidSigningTime = "1.2.840.113549.1.9.5";
const char* const kOidSigningCertV2 = "1.2.840.113549.1.9.16.2.47";
const char* const kOidSigningCert = "1.2.840.113549.1.9.16.2.12";
const char* const kOidRevocationArchival = "1.2.840.113583.1.1.8";
const char* const kOidRsaEncryption = "1.2.840.113549.1.1.1";
const char* const kOidTestPolicy = "1.2.3.4.1";

// Turns haNone into a concrete algorithm before it is compared or encoded. PdfBuildSignedData
// tests for haSha256 by value, so an unmapped haNone would make it write an algorithm identifier
// that has to be left out for SHA-256.
TpdfHashAlg Effective(TpdfHashAlg AHash)
{
  return AHash == haNone ? haSha256 : AHash;
}

QByteArray Attribute(const char* AOid, const QByteArray& AValue)
{
  return DerSequence({DerOid(QLatin1String(AOid)), DerSet({AValue})});
}

// AEncoding with its first byte replaced.
QByteArray Retag(QByteArray AEncoding, uint8_t ATag)
{
  // Only the tag byte changes; length and content stay as they were, so the encoding must not be
  // empty and the new tag must be a single byte. AEncoding is a by-value copy, which leaves the
  // caller's array untouched.
  AEncoding[0] = char(ATag);
  return AEncoding;
}

}  // namespace

// ---- Building ----

TpdfCmsSignParams TpdfCmsSignParams::Create(const TpdfCertificate* ACertificate, const TpdfPrivateKey& AKey,
                                            TpdfHashAlg AHash)
{
  TpdfCmsSignParams p;
  p.Certificate = ACertificate;
  p.Hash = AHash;
  // The closure holds its own key, so AKey may go away after this call. The certificate is kept as
  // a bare pointer and must live until PdfBuildSignedData has run.
  p.Sign = [key = AKey](TpdfHashAlg AAlg, const QByteArray& ADigest) { return PdfSignDigest(key, AAlg, ADigest); };
  return p;
}

QByteArray PdfBuildSignedData(const QByteArray& AContentDigest, const TpdfCmsSignParams& AParams)
{
  const TpdfCertificate* cert = AParams.Certificate;
  if (!cert) throw EpdfCrypto(QStringLiteral("CMS: Zertifikat fehlt."));
  if (!AParams.Sign) throw EInternalError(QStringLiteral("CMS: keine Signierfunktion."));
  const TpdfHashAlg hash = Effective(AParams.Hash);
  const bool attached = !AParams.EContent.isEmpty();
  const QString eContentType = attached ? AParams.EContentType : QString::fromLatin1(kOidData);
  const QByteArray digest = attached ? PdfHash(hash, AParams.EContent) : AContentDigest;

  QList<QByteArray> attrs;
  attrs.append(Attribute(kOidContentType, DerOid(eContentType)));
  if (AParams.SigningTime > 0) attrs.append(Attribute(kOidSigningTime, DerTime(AParams.SigningTime)));
  attrs.append(Attribute(kOidMessageDigest, DerOctetString(digest)));
  QList<QByteArray> essCertId;
  // SHA-256 is the DEFAULT of ESSCertIDv2's hashAlgorithm, and DER omits default values. With
  // SHA-384 the entry is {algorithm, hash, issuerSerial}, with SHA-256 just {hash, issuerSerial};
  // ReadSigningCertificate tells the two apart by the first tag.
  if (hash != haSha256) essCertId.append(DerSequence({DerOid(PdfHashOid(hash))}));
  essCertId.append(DerOctetString(PdfHash(hash, cert->Raw())));
  // The issuer goes in as a GeneralName: 0xA4 is the directoryName choice [4], wrapped around the
  // complete Name rather than replacing its tag.
  essCertId.append(DerSequence({DerSequence({DerTlv(0xA4, cert->IssuerRaw())}), DerInteger(cert->Serial())}));
  attrs.append(Attribute(kOidSigningCertV2, DerSequence({DerSequence({DerSequence(essCertId)})})));
  attrs.append(AParams.ExtraSignedAttrs);
  const QByteArray signedAttrs = DerSet(attrs);
  // What gets signed is the digest of the attribute set in its SET form (tag 0x31). The content is
  // covered indirectly, through the messageDigest attribute inside that set, so attributes must be
  // complete before this step.
  const QByteArray signature = AParams.Sign(hash, PdfHash(hash, signedAttrs));

  // For RSA the identifier names only the key algorithm, and the hash is taken from digestAlg
  // beside it. For the other key types the identifier depends on the hash too.
  const QByteArray sigAlg = cert->PublicKey().KeyType == pkRsa
                                ? DerAlgorithmId(QLatin1String(kOidRsaEncryption), true)
                                : PdfSignatureAlgorithmId(cert->PublicKey().KeyType, hash);
  const QByteArray digestAlg = DerAlgorithmId(PdfHashOid(hash), false);
  // The signed attributes are stored under the implicit tag [0] (0xA0) in place of 0x31. Nothing
  // else in them may differ from the bytes hashed above, or the signature no longer verifies.
  QList<QByteArray> signerInfo{DerInt64(1), DerSequence({cert->IssuerRaw(), DerInteger(cert->Serial())}), digestAlg,
                               Retag(signedAttrs, 0xA0), sigAlg, DerOctetString(signature)};
  if (!AParams.UnsignedAttrs.isEmpty()) signerInfo.append(Retag(DerSet(AParams.UnsignedAttrs), 0xA1));

  // The signer's certificate comes first, and Chain may contain it again or hold null pointers,
  // since both are skipped. The encodings are simply concatenated because the [0] tag around them
  // replaces the SET header.
  QByteArray certs = cert->Raw();
  for (const TpdfCertificate* c : AParams.Chain)
    if (c && !c->SameAs(cert)) certs += c->Raw();

  const QByteArray encap = attached ? DerSequence({DerOid(eContentType), DerExplicit(0, DerOctetString(AParams.EContent))})
                                    : DerSequence({DerOid(eContentType)});
  const QByteArray signedData = DerSequence({DerInt64(attached ? 3 : 1), DerSet({digestAlg}), encap,
                                             DerTlv(0xA0, certs), DerSet({DerSequence(signerInfo)})});
  return DerSequence({DerOid(QLatin1String(kOidSignedData)), DerExplicit(0, signedData)});
}

QByteArray PdfCmsAddUnsignedAttr(const QByteArray& ACms, const QString& AOid, const QByteArray& AValue)
{
  const TpdfDer info = TpdfDer::Parse(ACms, 0);
  const TpdfDer signedData = info.Child(1).Inner();
  const QList<TpdfDer> children = signedData.Children();
  if (children.isEmpty()) (void)signedData.Child(0);  // raises "Element fehlt"
  const TpdfDer signerInfo = children.back().Child(0);
  QList<QByteArray> parts, unsignedAttrs;
  // Splits the SignerInfo: attributes already under [1] are unpacked one by one so that the new
  // one joins them in a single set, while the other fields keep their bytes and order. The rebuilt
  // [1] is appended last, where SignerInfo expects it.
  for (const TpdfDer& c : signerInfo.Children()) {
    if (c.IsContext(1))
      for (const TpdfDer& a : c.Children()) unsignedAttrs.append(a.Raw());
    else
      parts.append(c.Raw());
  }
  unsignedAttrs.append(DerSequence({DerOid(AOid), DerSet({AValue})}));
  parts.append(Retag(DerSet(unsignedAttrs), 0xA1));
  QList<QByteArray> sd;
  // The last child, the set of signer infos, is left out here because the rebuilt one takes its
  // place.
  for (qsizetype i = 0; i + 1 < children.size(); ++i) sd.append(children[i].Raw());
  sd.append(DerSet({DerSequence(parts)}));
  return DerSequence({DerOid(QLatin1String(kOidSignedData)), DerExplicit(0, DerSequence(sd))});
}

// ---- Reading ----

TpdfCms::TpdfCms(const QByteArray& ADer)
{
  FRaw = TpdfDer::Parse(ADer, 0).Raw();
  const TpdfDer info = TpdfDer::Parse(FRaw, 0);
  if (info.Child(0).AsOid() != QLatin1String(kOidSignedData))
    throw EpdfCrypto(QStringLiteral("CMS: keine SignedData-Struktur."));
  const TpdfDer signedData = info.Child(1).Inner();
  const QList<TpdfDer> sd = signedData.Children();
  const TpdfDer encap = signedData.Child(2);
  FEContentType = encap.Child(0).AsOid();
  TpdfDer content;
  // The count is tested first because a detached signature has no second element. FEContent then
  // stays empty, which VerifySignature reads as "content is external".
  if (encap.Count() > 1 && (content = encap.Child(1)).IsContext(0)) FEContent = content.Inner().AsOctets();
  for (const TpdfDer& c : sd) {
    if (!c.IsContext(0)) continue;
    for (const TpdfDer& e : c.Children()) {
      // A plain certificate is a SEQUENCE; the other forms allowed in this set carry context tags
      // and are passed over.
      if (e.FTag != 0x30) continue;
      // One certificate that cannot be parsed is dropped without giving up the whole structure;
      // the signer may still be found among the rest.
      try {
        FCertificates.AddUnique(std::make_unique<TpdfCertificate>(e.Raw()));
      } catch (const EpdfAsn1&) {
      }
    }
  }
  // The signer infos are taken from the end because the optional certificates [0] and revocation
  // lists [1] before them shift their index.
  const TpdfDer& infos = sd.back();
  if (infos.FTag != 0x31 || infos.Count() == 0) throw EpdfCrypto(QStringLiteral("CMS: kein Unterzeichner."));
  const TpdfDer si = infos.Child(0);
  const TpdfDer sid = si.Child(1);
  // The signer is named either by issuer and serial (a SEQUENCE) or by subject key identifier
  // ([0]). Only the matching fields are filled, and FindSigner uses their emptiness to know which
  // form applies.
  if (sid.FTag == 0x30) {
    FIssuerRaw = sid.Child(0).Raw();
    FSerial = sid.Child(1).AsBig();
  } else if (sid.IsContext(0)) {
    FSubjectKeyId = sid.Content();
  }
  FDigestAlg = PdfHashFromOid(si.Child(2).Child(0).AsOid());
  // k is the index of the signature algorithm, which moves by one when signed attributes are
  // present. With them k = 4, the signature is child 5 and the unsigned attributes are child 6, so
  // they are looked for only when there are at least 7 children.
  int32_t k = 3;
  const TpdfDer attrs = si.Child(3);
  if (attrs.IsContext(0)) {
    FHasSignedAttrs = true;
    // Undoes the retagging done when building: the signature was made over the SET form, so
    // VerifySignature needs tag 0x31 back in front of otherwise unchanged bytes.
    FSignedAttrs = Retag(attrs.Raw(), 0x31);
    for (const TpdfDer& a : attrs.Children()) {
      const QString type = a.Child(0).AsOid();
      const TpdfDer value = a.Child(1).Child(0);
      if (type == QLatin1String(kOidMessageDigest)) FMessageDigest = value.Content();
      else if (type == QLatin1String(kOidContentType)) FContentType = value.AsOid();
      else if (type == QLatin1String(kOidSigningTime)) FSigningTime = value.AsTime();
      else if (type == QLatin1String(kOidSigningCertV2)) ReadSigningCertificate(value, true);
      else if (type == QLatin1String(kOidSigningCert)) ReadSigningCertificate(value, false);
      else if (type == QLatin1String(kOidRevocationArchival)) FRevocationAttr = value.Raw();
    }
    k = 4;
  }
  FSigAlg = si.Child(k);
  FSignature = si.Child(k + 1).Content();
  if (si.Count() > k + 2) {
    const TpdfDer unsignedAttrs = si.Child(k + 2);
    if (unsignedAttrs.IsContext(1))
      for (const TpdfDer& a : unsignedAttrs.Children())
        if (a.Child(0).AsOid() == QLatin1String(kOidTimeStampToken))
          for (const TpdfDer& v : a.Child(1).Children()) FTimestampTokens.append(v.Raw());
  }
  // Has to come last, since FindSigner reads the signer identifier and the certificate hash
  // collected above.
  FSignerCert = FindSigner(FCertificates);
}

// Descends through the attribute's list of certificate identifiers to the first one. In v2 a
// leading SEQUENCE is an explicit hash algorithm and the hash follows it; otherwise the hash comes
// first and the algorithm is implied, SHA-256 for v2 and SHA-1 for v1.
void TpdfCms::ReadSigningCertificate(const TpdfDer& AValue, bool AV2)
{
  FHasSigningCertV2 = AV2;
  const TpdfDer id = AValue.Child(0).Child(0);
  const TpdfDer first = id.Child(0);
  if (AV2 && first.FTag == 0x30) {
    FCertHashAlg = PdfHashFromOid(first.Child(0).AsOid());
    FCertHash = id.Child(1).Content();
  } else {
    FCertHash = first.Content();
    FCertHashAlg = AV2 ? haSha256 : haSha1;
  }
}

// Returns the first match, which stays owned by AList. FSignerCert is not changed, so a signer
// found in another list has to be passed to VerifySignature explicitly.
const TpdfCertificate* TpdfCms::FindSigner(const TpdfCertificateList& AList)
{
  for (const TpdfCertificate* c : AList) {
    const bool byIssuer = !FIssuerRaw.isEmpty() && BytesEqual(c->IssuerRaw(), FIssuerRaw) && c->Serial() == FSerial;
    // The emptiness test matters: without it, a signer named by issuer would match any certificate
    // that has an empty key identifier.
    const bool byKeyId = !FSubjectKeyId.isEmpty() && BytesEqual(FSubjectKeyId, c->SubjectKeyId());
    if (!byIssuer && !byKeyId) continue;
    if (!FCertHash.isEmpty()) FSigningCertMatches = BytesEqual(PdfHash(FCertHashAlg, c->Raw()), FCertHash);
    return c;
  }
  return nullptr;
}

QByteArray TpdfCms::HashContent(const QByteArray& AData) const
{
  return PdfHash(Effective(FDigestAlg), AData);
}

// Complements VerifySignature, which with signed attributes checks only the attributes and not the
// content. A caller needs both answers, with AContentDigest made by the signer's digest algorithm,
// as HashContent does.
bool TpdfCms::DigestMatches(const QByteArray& AContentDigest) const
{
  return !FHasSignedAttrs || BytesEqual(FMessageDigest, AContentDigest);
}

bool TpdfCms::VerifySignature(const TpdfCertificate* ACert, const QByteArray& AContentDigest) const
{
  const TpdfCertificate* cert = ACert ? ACert : FSignerCert;
  if (!cert) return false;
  const TpdfHashAlg hash = Effective(FDigestAlg);
  if (FHasSignedAttrs) return PdfVerifyWithAlgorithm(cert->PublicKey(), FSigAlg, hash, FSignedAttrs, FSignature);
  // Without signed attributes the signature is over the content itself.
  if (!FEContent.isEmpty()) return PdfVerifyWithAlgorithm(cert->PublicKey(), FSigAlg, hash, FEContent, FSignature);
  // A digest of the wrong length cannot belong to this algorithm, for example anything but 32
  // bytes with SHA-256. This also turns the empty default argument into false.
  if (AContentDigest.size() != PdfHashSize(hash)) return false;
  return cert->PublicKey().VerifySignature(hash, AContentDigest, FSignature);
}

// Valid is set only after all fields have been read. Another content type returns the empty
// record, while malformed DER raises.
TpdfTstInfo TpdfCms::TstInfo() const
{
  TpdfTstInfo r;
  if (FEContentType != QLatin1String(kOidTstInfo)) return r;
  const TpdfDer tst = TpdfDer::Parse(FEContent, 0);
  const QList<TpdfDer> c = tst.Children();
  r.Policy = tst.Child(1).AsOid();
  const TpdfDer imprint = tst.Child(2);
  r.ImprintHash = PdfHashFromOid(imprint.Child(0).Child(0).AsOid());
  r.ImprintDigest = imprint.Child(1).Content();
  r.Serial = tst.Child(3).AsBig();
  r.GenTime = tst.Child(4).AsTime();
  // The first five fields are fixed; those after them are optional, so they are recognised by tag
  // and not by position. An INTEGER here can only be the nonce, because accuracy is a SEQUENCE and
  // ordering a BOOLEAN.
  for (qsizetype i = 5; i < c.size(); ++i) {
    if (c[i].FTag == 0x02) {
      r.Nonce = c[i].AsBig();
    } else if (c[i].IsContext(0) && c[i].IsConstructed()) {
      // Two layers are removed: the explicit [0] of the tsa field, then the directoryName choice
      // [4] around the Name.
      const TpdfDer name = c[i].Inner();
      if (name.IsContext(4)) r.Tsa = PdfNameToText(PdfParseName(name.Inner()));
    }
  }
  r.Valid = true;
  return r;
}

// ---- RFC 3161 ----

QByteArray PdfBuildTimeStampRequest(TpdfHashAlg AHash, const QByteArray& ADigest, TpdfBig& ANonce)
{
  QByteArray n = PdfRandomBytes(8);
  // Clearing the top bit keeps the value below 2^63, so it fits into eight bytes as a positive DER
  // INTEGER; a first byte of 0xFF becomes 0x7F.
  n[0] = char(uint8_t(n[0]) & 0x7F);
  ANonce = TpdfBig::FromBytes(n);
  return DerSequence({DerInt64(1), DerSequence({DerAlgorithmId(PdfHashOid(Effective(AHash)), true), DerOctetString(ADigest)}),
                      DerInteger(ANonce), DerBoolean(true)});
}

QByteArray PdfParseTimeStampResponse(const QByteArray& AResponse)
{
  const TpdfDer resp = TpdfDer::Parse(AResponse, 0);
  const TpdfDer statusInfo = resp.Child(0);
  const int64_t status = statusInfo.Child(0).AsInt();
  // Status 0 is granted and 1 is granted with modifications; both carry a token. Any other status
  // raises with the service's own texts, if it sent some.
  if (status != 0 && status != 1) {
    QString text;
    if (statusInfo.Count() > 1) {
      const TpdfDer strings = statusInfo.Child(1);
      if (strings.FTag == 0x30)
        for (const TpdfDer& s : strings.Children()) text += s.AsString() + QLatin1Char(' ');
    }
    throw EpdfCrypto(QStringLiteral("Zeitstempeldienst lehnt ab (Status %1) %2").arg(status).arg(text.trimmed()));
  }
  if (resp.Count() < 2) throw EpdfCrypto(QStringLiteral("Zeitstempeldienst: kein Token."));
  return resp.Child(1).Raw();
}

QByteArray PdfBuildTimeStampToken(const QByteArray& ARequest, const TpdfCertificate* ACert, const TpdfPrivateKey& AKey,
                                  const QList<const TpdfCertificate*>& AChain, double AGenTime, const TpdfBig& ASerial)
{
  const TpdfDer req = TpdfDer::Parse(ARequest, 0);
  const QList<TpdfDer> c = req.Children();
  // The imprint, like the nonce below, is copied as raw DER, so the requester gets back exactly
  // the bytes it sent and can compare them.
  const QByteArray imprint = req.Child(1).Raw();
  QByteArray nonce;
  for (qsizetype i = 2; i < c.size(); ++i)
    if (c[i].FTag == 0x02) nonce = c[i].Raw();
  QList<QByteArray> tst{DerInt64(1), DerOid(QLatin1String(kOidTestPolicy)), imprint, DerInteger(ASerial),
                        DerGeneralizedTime(AGenTime)};
  if (!nonce.isEmpty()) tst.append(nonce);
  TpdfCmsSignParams p = TpdfCmsSignParams::Create(ACert, AKey, haSha256);
  p.Chain = AChain;
  p.EContentType = QLatin1String(kOidTstInfo);
  p.EContent = DerSequence(tst);
  // The result is a whole response, so PdfParseTimeStampResponse is needed to get the bare token
  // out. The empty digest is not used, because EContent is set and gets hashed instead.
  return DerSequence({DerSequence({DerInt64(0)}), PdfBuildSignedData({}, p)});
}
