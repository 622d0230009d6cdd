// libFuzzer harness of the key readers: the input is read as a private key (PKCS#8, PKCS#1,
// SEC 1) and as a SubjectPublicKeyInfo, and every key read checks a signature. Only EpdfAsn1
// and EpdfCrypto may leave the readers; checks must answer, never raise.
#include "pdf/crypto/Folvane.CryptoPk.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 16)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  const QByteArray digest(32, '\x11'), sig = data.right(64);
  try {
    const TpdfPrivateKey k = TpdfPrivateKey::FromDer(data);
    (void)k.Pub.VerifySignature(haSha256, digest, sig);
    (void)k.Pub.Description();
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  try {
    const TpdfPublicKey k = TpdfPublicKey::FromSpki(data);
    (void)k.VerifySignature(haSha256, digest, sig);
    (void)k.VerifySignature(haSha256, digest, sig, true);
  } catch (const EpdfAsn1&) {
  } catch (const EpdfCrypto&) {
  }
  return 0;
}
