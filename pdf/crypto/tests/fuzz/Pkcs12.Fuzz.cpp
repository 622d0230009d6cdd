// libFuzzer harness of the PKCS#12 reader and the recipient envelopes: the input is read as a
// digital-ID file with an empty and with a fixed password, and opened as a recipient string.
// Only the area's exceptions may leave; nothing may hang (iteration counts are capped).
#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  for (const QString& pw : {QString(), QStringLiteral("geheim")}) {
    try {
      TpdfPkcs12 p = PdfReadPkcs12(data, pw);
      for (const auto& c : p.Certificates) (void)c->Subject();
    } catch (const EpdfAsn1&) {
    } catch (const EpdfCrypto&) {
    }
  }
  try {
    (void)PdfOpenRecipient(data, [](const QByteArray&, const TpdfBig&, const QByteArray& AKey) { return AKey.left(32); });
  } catch (const Exception&) {
  }
  return 0;
}
