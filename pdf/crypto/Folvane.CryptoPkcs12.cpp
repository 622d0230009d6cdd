// Reading and writing PKCS#12 digital-ID files.
#include "pdf/crypto/Folvane.CryptoPkcs12.h"

#include "pdf/core/Folvane.Random.h"

namespace {

// Marks three things: the outer wrapper around the MACed bytes, a part stored without encryption
// of its own, and the content type named inside an encrypted part.
const char* const kOidData = "1.2.840.113549.1.7.1";
const char* const kOidEncryptedData = "1.2.840.113549.1.7.6";
const char* const kOidKeyBag = "1.2.840.113549.1.12.10.1.1";
const char* const kOidShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
const char* const kOidCertBag = "1.2.840.113549.1.12.10.1.3";
const char* const kOidX509Certificate = "1.2.840.113549.1.9.22.1";
const char* const kOidLocalKeyId = "1.2.840.113549.1.9.21";
const char* const kOidFriendlyName = "1.2.840.113549.1.9.20";

// A file may hold a few parts; more is no digital ID but an attempt to make the open slow.
constexpr int kMaxSafeParts = 64;
// Counted per part, so together with kMaxSafeParts at most 64 * 4096 = 262144 bags are walked.
constexpr int kMaxBags = 4096;

// Lives across all parts of one file, because key and certificates may sit in different parts and
// can be matched only after the last one.
struct TReadState {
  TpdfPkcs12 Result;
  QList<QByteArray> CertKeyIds;  // local key id of each certificate, same index
  // Local key id of the key now in Result; empty when its bag carried none.
  QByteArray KeyId;
};

void ReadSafeContents(const QByteArray& ABytes, const QString& APassword, TReadState& AState)
{
  const TpdfDer contents = TpdfDer::Parse(ABytes, 0);
  const QList<TpdfDer> bags = contents.Children();
  if (bags.size() > kMaxBags) throw EpdfAsn1(QStringLiteral("PKCS#12: zu viele Einträge."));
  for (const TpdfDer& bag : bags) {
    const QString bagId = bag.Child(0).AsOid();
    const bool certBag = bagId == QLatin1String(kOidCertBag);
    QByteArray localKeyId;
    if (bag.Count() > 2) {
      for (const TpdfDer& attr : bag.Child(2).Children()) {
        const QString type = attr.Child(0).AsOid();
        if (type == QLatin1String(kOidLocalKeyId)) localKeyId = attr.Child(1).Child(0).Content();
        else if (type == QLatin1String(kOidFriendlyName) && !certBag) AState.Result.FriendlyName = attr.Child(1).Child(0).AsString();
      }
    }
    const TpdfDer value = bag.Child(1).Inner();
    if (bagId == QLatin1String(kOidKeyBag)) {
      // A later key bag replaces an earlier key, so KeyId is overwritten with it, even by an empty
      // id.
      AState.Result.Key = TpdfPrivateKey::FromDer(value.Raw());
      AState.KeyId = localKeyId;
    } else if (bagId == QLatin1String(kOidShroudedKeyBag)) {
      AState.Result.Key = TpdfPrivateKey::FromDer(DecryptPbe(value.Child(0), value.Child(1).AsOctets(), APassword));
      AState.KeyId = localKeyId;
    } else if (certBag) {
      // Skipped before either list grows: Certificates and CertKeyIds must keep the same length,
      // as one index serves both.
      if (value.Child(0).AsOid() != QLatin1String(kOidX509Certificate)) continue;
      AState.Result.Certificates.push_back(std::make_unique<TpdfCertificate>(value.Child(1).Inner().AsOctets()));
      AState.CertKeyIds.append(localKeyId);
    }
  }
}

// Big-endian code units without a terminator, unlike Pkcs12Password: "Ab" gives 1E 04 00 41 00 62.
QByteArray BmpString(const QString& AText)
{
  QByteArray b;
  for (const QChar ch : AText) b.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
  return DerTlv(0x1E, b);
}

}  // namespace

TpdfPkcs12 PdfReadPkcs12(const QByteArray& AData, const QString& APassword)
{
  const TpdfDer pfx = TpdfDer::Parse(AData, 0);
  const TpdfDer authSafe = pfx.Child(1);
  if (authSafe.Child(0).AsOid() != QLatin1String(kOidData))
    throw EpdfCrypto(QStringLiteral("PKCS#12: nur Kennwort-Integrität wird unterstützt."));
  // The MAC covers the content of the octet string, without its tag and length, so exactly these
  // bytes go to VerifyMac.
  const QByteArray safeBytes = authSafe.Child(1).Inner().AsOctets();
  if (pfx.Count() > 2) {
    bool ok = VerifyMac(pfx, safeBytes, Pkcs12Password(APassword));
    // Some writers derive the MAC key of an empty password from no bytes at all.
    if (!ok && APassword.isEmpty()) ok = VerifyMac(pfx, safeBytes, QByteArray());
    if (!ok) throw EpdfPkcs12Password(QStringLiteral("Falsches Kennwort."));
  }
  TReadState state;
  // A parse error in here, the two count limits included, is reported as a wrong password or
  // damage; one in the outer structure above leaves as EpdfAsn1.
  try {
    const QList<TpdfDer> parts = TpdfDer::Parse(safeBytes, 0).Children();
    if (parts.size() > kMaxSafeParts) throw EpdfAsn1(QStringLiteral("PKCS#12: zu viele Teile."));
    for (const TpdfDer& info : parts) {
      const QString type = info.Child(0).AsOid();
      if (type == QLatin1String(kOidData)) {
        ReadSafeContents(info.Child(1).Inner().AsOctets(), APassword, state);
      } else if (type == QLatin1String(kOidEncryptedData)) {
        // EncryptedData holds a version and then the content info, whose children are type,
        // algorithm and ciphertext.
        const TpdfDer eci = info.Child(1).Inner().Child(1);
        ReadSafeContents(DecryptPbe(eci.Child(1), eci.Child(2).AsOctets(), APassword), APassword, state);
      }
    }
  } catch (const EpdfAsn1&) {
    throw EpdfPkcs12Password(QStringLiteral("Falsches Kennwort oder beschädigte Datei."));
  }
  auto& certs = state.Result.Certificates;
  qsizetype chosen = -1;
  if (state.Result.Key.IsValid())
    for (qsizetype i = 0; i < qsizetype(certs.size()) && chosen < 0; ++i)
      if (certs[size_t(i)]->PublicKey() == state.Result.Key.Pub) chosen = i;
  // Tried only when no public key matched. Certificates without an id have an empty one, so an
  // empty KeyId would match them and is excluded.
  if (chosen < 0 && !state.KeyId.isEmpty())
    for (qsizetype i = qsizetype(certs.size()) - 1; i >= 0 && chosen < 0; --i)
      if (BytesEqual(state.CertKeyIds[i], state.KeyId)) chosen = i;
  // Index 0 is already in place and -1 means no match. The pointer is moved out before the erase,
  // which would otherwise free the certificate: A, B, C with chosen 2 becomes C, A, B.
  if (chosen > 0) {
    auto c = std::move(certs[size_t(chosen)]);
    certs.erase(certs.begin() + chosen);
    certs.insert(certs.begin(), std::move(c));
  }
  // A member of a local is not moved implicitly, and the unique_ptr list cannot be copied.
  return std::move(state.Result);
}

QByteArray PdfWritePkcs12(const TpdfPrivateKey& AKey, const QList<const TpdfCertificate*>& ACertificates,
                          const QString& APassword, const QString& AFriendlyName, int32_t AIterations)
{
  if (ACertificates.isEmpty() || !ACertificates.front()) throw EpdfCrypto(QStringLiteral("PKCS#12: Zertifikat fehlt."));
  const QByteArray keyId = PdfHash(haSha1, ACertificates.front()->Raw());
  // The same attributes go on the key bag and on the first certificate bag; the shared id lets a
  // reader pair the two.
  QByteArray attrs = DerSequence({DerOid(QLatin1String(kOidLocalKeyId)), DerSet({DerOctetString(keyId)})});
  if (!AFriendlyName.isEmpty()) attrs += DerSequence({DerOid(QLatin1String(kOidFriendlyName)), DerSet({BmpString(AFriendlyName)})});
  attrs = DerTlv(0x31, attrs);

  QByteArray keyAlg;
  const QByteArray keyCipher = EncryptPbes2(AKey.ToPkcs8(), APassword, AIterations, keyAlg);
  const QByteArray keyBag = DerSequence({DerOid(QLatin1String(kOidShroudedKeyBag)),
                                         DerExplicit(0, DerSequence({keyAlg, DerOctetString(keyCipher)})), attrs});
  QList<QByteArray> certBags;
  for (const TpdfCertificate* c : ACertificates) {
    if (!c) continue;
    QList<QByteArray> bag{DerOid(QLatin1String(kOidCertBag)),
                          DerExplicit(0, DerSequence({DerOid(QLatin1String(kOidX509Certificate)), DerExplicit(0, DerOctetString(c->Raw()))}))};
    // The front certificate was checked for null above, so the first bag built is the key's
    // certificate.
    if (certBags.isEmpty()) bag.append(attrs);
    certBags.append(DerSequence(bag));
  }
  QByteArray certAlg;
  // Fills certAlg, which certInfo below embeds; the call has to come first.
  const QByteArray certCipher = EncryptPbes2(DerSequence(certBags), APassword, AIterations, certAlg);
  const QByteArray certInfo = DerSequence(
      {DerOid(QLatin1String(kOidEncryptedData)),
       DerExplicit(0, DerSequence({DerInt64(0), DerSequence({DerOid(QLatin1String(kOidData)), certAlg, DerTlv(0x80, certCipher)})}))});
  // This part is plain data because the key bag inside is already encrypted.
  const QByteArray keyInfo = DerSequence({DerOid(QLatin1String(kOidData)), DerExplicit(0, DerOctetString(DerSequence({keyBag})))});
  const QByteArray authSafe = DerSequence({certInfo, keyInfo});

  const QByteArray macSalt = PdfRandomBytes(16);
  const QByteArray macKey = Pkcs12DeriveKey(haSha256, Pkcs12Password(APassword), macSalt, 3, AIterations, 32);
  // Computed over the same bytes that go into the octet string below, as VerifyMac does when
  // reading; the 3 above selects the MAC key.
  const QByteArray mac = PdfHmac(haSha256, macKey, authSafe);
  return DerSequence({DerInt64(3), DerSequence({DerOid(QLatin1String(kOidData)), DerExplicit(0, DerOctetString(authSafe))}),
                      DerSequence({DerSequence({DerAlgorithmId(PdfHashOid(haSha256), true), DerOctetString(mac)}),
                                   DerOctetString(macSalt), DerInt64(AIterations)})});
}
