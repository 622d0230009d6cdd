// libFuzzer harness of the DER reader: parses the input and walks the whole tree through every
// accessor. Only EpdfAsn1 may leave the reader; a child outside its parent aborts.
#include "pdf/crypto/Folvane.CryptoAsn1.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Walk(const TpdfDer& ADer, int ADepth)
{
  const int32_t end = ADer.ContentOffset() + ADer.FLen;
  try {
    (void)ADer.AsOid();
    (void)ADer.AsString();
    (void)ADer.AsTime();
  } catch (const EpdfAsn1&) {
  }
  (void)ADer.AsInt();
  (void)ADer.AsBig();
  try {
    (void)ADer.AsOctets();
  } catch (const EpdfAsn1&) {
  }
  if (!ADer.IsConstructed() || ADepth > 200) return;
  for (const TpdfDer& c : ADer.Children()) {
    if (c.FStart < ADer.ContentOffset() || c.FStart + c.TotalLength() > end) std::abort();
    Walk(c, ADepth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    for (int32_t p = 0; p < data.size();) {
      const TpdfDer d = TpdfDer::Parse(data, p);
      if (d.TotalLength() <= 0 || p + d.TotalLength() > data.size()) std::abort();
      Walk(d, 0);
      p += d.TotalLength();
    }
  } catch (const EpdfAsn1&) {
  }
  return 0;
}
