// libFuzzer harness of the certificate readers: the input is read as a certificate file (DER
// or PEM) and each certificate is asked everything, checked against itself and put into a
// list. Only EpdfAsn1 may leave the reader; checks must answer, never raise.
#include "pdf/crypto/Folvane.CryptoX509.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    TpdfCertificateList list;
    for (auto& c : PdfReadCertificates(data)) {
      (void)c->Subject();
      (void)c->DisplayName();
      (void)c->IssuerDisplayName();
      (void)c->Email();
      (void)c->ToPem();
      (void)c->IsIssuedBy(*c);
      (void)list.FindIssuerOf(c.get());
      list.AddUnique(std::move(c));
    }
  } catch (const EpdfAsn1&) {
  }
  return 0;
}
