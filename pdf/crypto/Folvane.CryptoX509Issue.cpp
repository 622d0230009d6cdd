// Making X.509 v3 certificates: self-signed digital IDs and small hierarchies with a fixed
// set of extensions.
#include "pdf/crypto/Folvane.CryptoX509.h"

#include "pdf/core/Folvane.Random.h"
#include "platform/rtl/FvRtl.Codepage.h"
#include "platform/rtl/FvRtl.DateTime.h"

namespace {

// Wraps one attribute as a relative distinguished name of its own. The value must arrive as
// complete DER, because the string type differs from attribute to attribute.
QByteArray Rdn(const char* AOid, const QByteArray& AValue)
{
  return DerSet({DerSequence({DerOid(QLatin1String(AOid)), AValue})});
}

// Runs from the country to the common name and e-mail, the reverse of what PdfNameToText shows.
// Country is a PrintableString (0x13) and e-mail an IA5String (0x16), the rest UTF-8. With every
// field empty the name is an empty SEQUENCE.
QByteArray SubjectName(const TpdfCertRequest& AReq)
{
  QList<QByteArray> rdns;
  if (!AReq.Country.isEmpty()) rdns.append(Rdn("2.5.4.6", DerTlv(0x13, FvStringToAnsi(AReq.Country))));
  if (!AReq.Locality.isEmpty()) rdns.append(Rdn("2.5.4.7", DerUtf8String(AReq.Locality)));
  if (!AReq.Organization.isEmpty()) rdns.append(Rdn("2.5.4.10", DerUtf8String(AReq.Organization)));
  if (!AReq.OrganizationalUnit.isEmpty()) rdns.append(Rdn("2.5.4.11", DerUtf8String(AReq.OrganizationalUnit)));
  if (!AReq.CommonName.isEmpty()) rdns.append(Rdn("2.5.4.3", DerUtf8String(AReq.CommonName)));
  if (!AReq.Email.isEmpty()) rdns.append(Rdn("1.2.840.113549.1.9.1", DerTlv(0x16, FvStringToAnsi(AReq.Email))));
  return DerSequence(rdns);
}

// SHA-1 of the subjectPublicKey bits of a SubjectPublicKeyInfo.
QByteArray KeyIdOf(const QByteArray& ASpki)
{
  // Child(1) is the BIT STRING behind the algorithm identifier; only its bits are hashed, not its
  // tag, length or unused-bit count.
  return PdfHash(haSha1, TpdfDer::Parse(ASpki, 0).Child(1).AsBits());
}

QByteArray Extension(const char* AOid, bool ACritical, const QByteArray& AValue)
{
  QList<QByteArray> parts{DerOid(QLatin1String(AOid))};
  // The critical flag defaults to false, and DER forbids writing a default value, so it appears
  // only when true.
  if (ACritical) parts.append(DerBoolean(true));
  parts.append(DerOctetString(AValue));
  return DerSequence(parts);
}

QByteArray Uri(const QString& AUrl)
{
  // 0x86 is the implicit context tag 6 of a GeneralName, the URI choice; it replaces the IA5String
  // tag.
  return DerTlv(0x86, FvStringToAnsi(AUrl));
}

}  // namespace

QByteArray PdfKeyUsageBits(int32_t AKeyUsage)
{
  // X.509 counts these bits from the most significant one, so flag 1 << i becomes 0x80 >> i.
  // Digital signature and non-repudiation (1 | 2) give 0xC0 with 6 unused bits, encoded 03 02 06
  // C0.
  uint8_t b = 0;
  for (int i = 0; i < 7; ++i)
    if (AKeyUsage & (1 << i)) b |= uint8_t(0x80 >> i);
  int unused = 0;
  while (unused < 7 && (b & (1 << unused)) == 0) ++unused;
  // Two content bytes: the unused-bit count, then the bits (03 02 07 00 for no bit at all).
  QByteArray content;
  content.append(char(unused)).append(char(b));
  return DerTlv(0x03, content);
}

TpdfCertRequest TpdfCertRequest::Create(const QString& ACommonName)
{
  TpdfCertRequest r;
  r.CommonName = ACommonName;
  // Both limits derive from the same backdated moment, so a verifier whose clock lags slightly
  // still accepts a fresh certificate. addMonths clips to the month's last day: 29 February 2024
  // leads to 28 February 2029.
  const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(-300);
  r.NotBefore = FvDateTimeFromQt(now);
  r.NotAfter = FvDateTimeFromQt(now.addMonths(60));
  r.Hash = haSha256;
  return r;
}

// AIssuerKey must be the private half of AIssuer's key, or of ASubjectKey when AIssuer is nullptr;
// otherwise the result does not verify against its issuer.
std::unique_ptr<TpdfCertificate> PdfIssueCertificate(const TpdfCertRequest& AReq, const TpdfPublicKey& ASubjectKey,
                                                     const TpdfCertificate* AIssuer, const TpdfPrivateKey& AIssuerKey)
{
  if (AIssuerKey.KeyType == pkNone) throw EpdfCrypto(QStringLiteral("Kein privater Schlüssel."));
  TpdfBig serial = AReq.Serial;
  if (serial.IsZero()) {
    QByteArray b = PdfRandomBytes(16);
    // Clearing the top bit keeps the INTEGER positive, and setting 0x10 keeps the first byte from
    // being zero, so the serial always fills 16 bytes.
    b[0] = char((uint8_t(b[0]) & 0x7F) | 0x10);
    serial = TpdfBig::FromBytes(b);
  }
  const QByteArray subject = SubjectName(AReq);
  // The issuer's name is copied byte for byte, since names are matched as DER and a re-encoded one
  // could differ.
  const QByteArray issuer = AIssuer ? AIssuer->SubjectRaw() : subject;
  const QByteArray spki = ASubjectKey.Spki();
  const QByteArray keyId = KeyIdOf(spki);
  QByteArray authorityKeyId = keyId;
  // An issuer without a key identifier gets one computed from its key, the same way as for
  // certificates made here.
  if (AIssuer) authorityKeyId = AIssuer->SubjectKeyId().isEmpty() ? KeyIdOf(AIssuer->SpkiRaw()) : AIssuer->SubjectKeyId();
  const int32_t keyUsage = AReq.KeyUsage != 0 ? AReq.KeyUsage
                           : AReq.IsCA        ? kKuDigitalSignature | kKuKeyCertSign | kKuCrlSign
                                              : kKuDigitalSignature | kKuNonRepudiation;

  QList<QByteArray> exts;
  // The CA flag defaults to false, so an end entity carries an empty SEQUENCE.
  exts.append(Extension("2.5.29.19", true, AReq.IsCA ? DerSequence({DerBoolean(true)}) : DerSequence({})));
  exts.append(Extension("2.5.29.15", true, PdfKeyUsageBits(keyUsage)));
  exts.append(Extension("2.5.29.14", false, DerOctetString(keyId)));
  exts.append(Extension("2.5.29.35", false, DerSequence({DerTlv(0x80, authorityKeyId)})));
  if (!AReq.ExtKeyUsage.isEmpty()) {
    QList<QByteArray> oids;
    for (const QString& o : AReq.ExtKeyUsage) oids.append(DerOid(o));
    // Time-stamping certificates need this extension critical (RFC 3161); the first OID decides.
    exts.append(Extension("2.5.29.37", AReq.ExtKeyUsage.front() == QLatin1String(kOidEkuTimeStamping), DerSequence(oids)));
  }
  QList<QByteArray> altNames;
  if (!AReq.Email.isEmpty()) altNames.append(DerTlv(0x81, FvStringToAnsi(AReq.Email)));
  for (const QString& ip : AReq.IpAddresses) {
    QByteArray octets;
    for (const QString& part : ip.split(u'.')) octets.append(char(part.toInt() & 0xFF));
    // An address that does not split into exactly four parts is left out without an error.
    if (octets.size() == 4) altNames.append(DerTlv(0x87, octets));
  }
  if (!altNames.isEmpty()) exts.append(Extension("2.5.29.17", false, DerSequence(altNames)));
  if (!AReq.OcspUrl.isEmpty() || !AReq.CaIssuerUrl.isEmpty()) {
    QList<QByteArray> ads;
    if (!AReq.OcspUrl.isEmpty()) ads.append(DerSequence({DerOid(QStringLiteral("1.3.6.1.5.5.7.48.1")), Uri(AReq.OcspUrl)}));
    if (!AReq.CaIssuerUrl.isEmpty())
      ads.append(DerSequence({DerOid(QStringLiteral("1.3.6.1.5.5.7.48.2")), Uri(AReq.CaIssuerUrl)}));
    exts.append(Extension("1.3.6.1.5.5.7.1.1", false, DerSequence(ads)));
  }
  if (!AReq.CrlUrl.isEmpty())
    exts.append(Extension("2.5.29.31", false,
                          DerSequence({DerSequence({DerExplicit(0, DerExplicit(0, Uri(AReq.CrlUrl)))})})));

  const TpdfHashAlg hash = AReq.Hash == haNone ? haSha256 : AReq.Hash;
  // The algorithm identifier goes both inside the signed part and beside the signature, and X.509
  // requires the two to be equal.
  const QByteArray algorithm = PdfSignatureAlgorithmId(AIssuerKey.KeyType, hash);
  const QByteArray tbs = DerSequence({DerExplicit(0, DerInt64(2)), DerInteger(serial), algorithm, issuer,
                                      DerSequence({DerTime(AReq.NotBefore), DerTime(AReq.NotAfter)}), subject, spki,
                                      DerExplicit(3, DerSequence(exts))});
  const QByteArray signature = PdfSignDigest(AIssuerKey, hash, PdfHash(hash, tbs));
  // Parsing the finished DER fills the object's fields from the encoded bytes rather than from the
  // request.
  return std::make_unique<TpdfCertificate>(DerSequence({tbs, algorithm, DerBitString(signature)}));
}
