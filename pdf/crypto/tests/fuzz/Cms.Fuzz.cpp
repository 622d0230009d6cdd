// libFuzzer harness of the signature-data readers: the input is read as a CMS SignedData (with
// its TSTInfo and every check), as a time-stamp response, as an OCSP response about a fixed
// certificate and as a CRL. Only EpdfAsn1 and EpdfCrypto may leave the readers; checks and the
// OCSP reader must answer, never raise.
#include "pdf/crypto/Folvane.CryptoCms.h"
#include "pdf/crypto/Folvane.CryptoRevocation.h"

#include <cstdint>

namespace {

const TpdfCertificate& FixedCertificate()
{
  static const std::unique_ptr<TpdfCertificate> cert = [] {
    const TpdfPrivateKey key = TpdfPrivateKey::FromDer(DerSequence(
        {DerInt64(1), DerOctetString(PdfHash(haSha256, "fuzz key")), DerExplicit(0, DerOid(PdfCurveOid(ecP256)))}));
    TpdfCertRequest req = TpdfCertRequest::Create(QStringLiteral("Fuzz"));
    req.Serial = TpdfBig::FromInt(1);
    return PdfIssueCertificate(req, key.Pub, nullptr, key);
  }();
  return *cert;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const TpdfCertificate& fixed = FixedCertificate();
  try {
    TpdfCms cms(data);
    (void)cms.DigestMatches(cms.HashContent(data));
    (void)cms.VerifySignature(nullptr, cms.HashContent(data));
    (void)cms.VerifySignature(&fixed);
    (void)cms.TstInfo();
    (void)PdfCmsAddUnsignedAttr(data, QLatin1String(kOidTimeStampToken), DerNull());
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  try {
    (void)TpdfCms(PdfParseTimeStampResponse(data)).TstInfo();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  (void)PdfParseOcspResponse(data, fixed, fixed);
  try {
    TpdfCrl crl(data);
    double at = 0;
    (void)crl.IsRevoked(TpdfBig::One(), at);
    (void)crl.VerifiedBy(fixed);
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  return 0;
}
