// OCSP requests and responses, CRLs.
#include "pdf/crypto/Folvane.CryptoRevocation.h"

namespace {

// Asks about and reads the revocation state of certificates, through OCSP messages and revocation
// lists. An OCSP response is unwrapped, searched for the entry matching the certificate, and then
// checked against the issuer's key or that of a delegated responder it embeds. Status and
// signature result are separate, so a caller must look at Valid before relying on Status. TpdfCrl
// parses everything in its constructor, while checking its signature is a separate call.
constexpr int kMaxResponderCandidates = 8;

// The key's bit string without the surrounding algorithm data, which is what a CertID's key hash
// covers.
QByteArray KeyBits(const TpdfCertificate& ACert)
{
  return TpdfDer::Parse(ACert.SpkiRaw(), 0).Child(1).AsBits();
}

bool CertIdMatches(const TpdfDer& ACertId, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer)
{
  // The response picks the hash, so names and keys are hashed here with its algorithm rather than
  // the SHA-1 of our own request.
  const TpdfHashAlg hash = PdfHashFromOid(ACertId.Child(0).Child(0).AsOid());
  // haNone stands for an unknown algorithm here, even though it shares SHA-256's OID.
  if (hash == haNone) return false;
  return BytesEqual(ACertId.Child(1).Content(), PdfHash(hash, AIssuer.SubjectRaw())) &&
         BytesEqual(ACertId.Child(2).Content(), PdfHash(hash, KeyBits(AIssuer))) && ACertId.Child(3).AsBig() == ACert.Serial();
}

bool Verifies(const TpdfPublicKey& AKey, const TpdfDer& AAlg, const QByteArray& AData, const QByteArray& ASig)
{
  // Turning a raised error into false lets the search go on to the next embedded certificate.
  try {
    return PdfVerifyWithAlgorithm(AKey, AAlg, haSha256, AData, ASig);
  } catch (const EpdfAsn1&) {
    return false;
  } catch (const EpdfCrypto&) {
    return false;
  }
}

}  // namespace

QByteArray PdfBuildOcspRequest(const TpdfCertificate& ACert, const TpdfCertificate& AIssuer)
{
  const QByteArray certId = DerSequence({DerAlgorithmId(PdfHashOid(haSha1), true), DerOctetString(PdfHash(haSha1, AIssuer.SubjectRaw())),
                                         DerOctetString(PdfHash(haSha1, KeyBits(AIssuer))), DerInteger(ACert.Serial())});
  return DerSequence({DerSequence({DerSequence({DerSequence({certId})})})});
}

TpdfOcspResult PdfParseOcspResponse(const QByteArray& AData, const TpdfCertificate& ACert, const TpdfCertificate& AIssuer)
{
  TpdfOcspResult r;
  try {
    TpdfDer top = TpdfDer::Parse(AData, 0);
    QByteArray basicBytes = top.Raw();
    // An ENUMERATED (0x0A) in front marks the full response with its status; otherwise the data is
    // taken as the bare basic response.
    if (top.Child(0).FTag == 0x0A) {
      const int64_t status = top.Child(0).AsInt();
      if (status != 0) throw EpdfCrypto(QStringLiteral("OCSP-Dienst meldet Fehler %1.").arg(status));
      const TpdfDer responseBytes = top.Child(1).Inner();
      if (responseBytes.Child(0).AsOid() != QLatin1String("1.3.6.1.5.5.7.48.1.1"))
        throw EpdfCrypto(QStringLiteral("OCSP: unbekannter Antworttyp."));
      basicBytes = responseBytes.Child(1).Content();
    }
    const TpdfDer basic = TpdfDer::Parse(basicBytes, 0);
    const TpdfDer tbs = basic.Child(0);
    // An explicit version is optional and shifts the following fields by one.
    const int32_t k = tbs.Child(0).IsContext(0) ? 1 : 0;
    const TpdfDer responder = tbs.Child(k);
    if (responder.IsContext(1)) r.Responder = PdfNameToText(PdfParseName(responder.Inner()));
    r.ProducedAt = tbs.Child(k + 1).AsTime();
    for (const TpdfDer& single : tbs.Child(k + 2).Children()) {
      // Entries for other certificates are skipped; without a match Status stays csUnknown, even
      // if the signature proves valid.
      if (!CertIdMatches(single.Child(0), ACert, AIssuer)) continue;
      const TpdfDer status = single.Child(1);
      if (status.IsContext(0)) {
        r.Status = csGood;
      } else if (status.IsContext(1)) {
        r.Status = csRevoked;
        r.RevocationTime = status.Child(0).AsTime();
        if (status.Count() > 1) {
          const int64_t reason = status.Child(1).Inner().AsInt();
          // An absent or out-of-range reason is reported as -1.
          r.RevocationReason = reason >= 0 && reason < 1000 ? int32_t(reason) : -1;
        }
      }
      r.ThisUpdate = single.Child(2).AsTime();
      if (single.Count() > 3 && single.Child(3).IsContext(0) && single.Child(3).IsConstructed())
        r.NextUpdate = single.Child(3).Inner().AsTime();
      break;
    }
    TpdfCertificateList embedded;
    if (basic.Count() > 3)
      for (const TpdfDer& c : basic.Child(3).Inner().Children()) embedded.AddUnique(std::make_unique<TpdfCertificate>(c.Raw()));
    const QByteArray signedBytes = tbs.Raw();
    const TpdfDer alg = basic.Child(1);
    const QByteArray signature = basic.Child(2).AsBits();
    r.Valid = Verifies(AIssuer.PublicKey(), alg, signedBytes, signature);
    // Each candidate costs signature checks; a response names one responder, so a few
    // candidates are plenty and a response stuffed with certificates cannot stall the check.
    int candidates = kMaxResponderCandidates;
    for (const TpdfCertificate* c : embedded) {
      if (r.Valid || candidates <= 0) break;
      // A responder certificate must carry the OCSP signing usage and name the same issuer before
      // it costs a candidate; IsIssuedBy then checks the issuer's signature on it.
      if (!c->HasExtKeyUsage(QLatin1String(kOidEkuOcspSigning)) || !BytesEqual(c->IssuerRaw(), AIssuer.SubjectRaw())) continue;
      --candidates;
      if (c->IsIssuedBy(AIssuer)) r.Valid = Verifies(c->PublicKey(), alg, signedBytes, signature);
    }
    if (!r.Valid) r.Message = QStringLiteral("Signatur der OCSP-Antwort ungültig oder Dienst nicht beauftragt.");
  } catch (const Exception& e) {
    // Fields read before the error keep their values, so only Valid tells whether they count.
    r.Valid = false;
    r.Message = e.Message();
  }
  return r;
}

TpdfCrl::TpdfCrl(const QByteArray& ADer)
{
  FRaw = TpdfDer::Parse(ADer, 0).Raw();
  const TpdfDer crl = TpdfDer::Parse(FRaw, 0);
  const TpdfDer tbs = crl.Child(0);
  FTbs = tbs.Raw();
  FSigAlg = crl.Child(1);
  FSignature = crl.Child(2).AsBits();
  const QList<TpdfDer> c = tbs.Children();
  // The version INTEGER is optional: with it the issuer is child 2, without it child 1.
  const int32_t k = !c.isEmpty() && c[0].FTag == 0x02 ? 1 : 0;
  const TpdfDer issuer = tbs.Child(k + 1);
  FIssuerRaw = issuer.Raw();
  FIssuer = PdfNameToText(PdfParseName(issuer));
  FThisUpdate = tbs.Child(k + 2).AsTime();
  for (qsizetype i = k + 3; i < c.size(); ++i) {
    // The remaining fields are optional and told apart by tag: 0x17 and 0x18 are times, 0x30 is
    // the list of revoked entries.
    if (c[i].FTag == 0x17 || c[i].FTag == 0x18) {
      FNextUpdate = c[i].AsTime();
    } else if (c[i].FTag == 0x30) {
      for (const TpdfDer& entry : c[i].Children()) {
        // Both lists grow together, since IsRevoked uses one index for serial and date.
        FRevoked.append(entry.Child(0).AsBig());
        FRevokedAt.append(entry.Child(1).AsTime());
      }
    }
  }
}

// The cheap name comparison comes first. Errors raised by the signature check reach the caller,
// unlike in the OCSP path.
bool TpdfCrl::VerifiedBy(const TpdfCertificate& AIssuer) const
{
  if (!BytesEqual(FIssuerRaw, AIssuer.SubjectRaw())) return false;
  return PdfVerifyWithAlgorithm(AIssuer.PublicKey(), FSigAlg, haSha256, FTbs, FSignature);
}

// Serials are unique only within one issuer, so the answer means something only for a certificate
// this list Covers. When the serial is not listed, the date is set to 0.
bool TpdfCrl::IsRevoked(const TpdfBig& ASerial, double& ARevokedAt) const
{
  for (qsizetype i = 0; i < FRevoked.size(); ++i)
    if (FRevoked[i] == ASerial) {
      ARevokedAt = FRevokedAt[i];
      return true;
    }
  ARevokedAt = 0;
  return false;
}
