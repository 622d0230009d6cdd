// libFuzzer harness of the JBIG2 decoder. The first byte gives the length of the global
// segments that follow it; the rest is the page stream. Only EpdfJbig2Error may leave the
// decoder, and a decoded page must have the size it claims.
#include "pdf/image/Folvane.Jbig2.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 1 || Size > (1u << 20)) return 0;
  const size_t globalsLen = Data[0] < Size ? Data[0] : Size - 1;
  const QByteArray globals(reinterpret_cast<const char*>(Data + 1), qsizetype(globalsLen));
  const QByteArray data(reinterpret_cast<const char*>(Data + 1 + globalsLen),
                        qsizetype(Size - 1 - globalsLen));
  try {
    const TpdfJbig2Image img = PdfDecodeJbig2(data, globals);
    if (img.Width < 0 || img.Height < 0 ||
        img.Pixels.size() != qsizetype(img.Width) * img.Height)
      std::abort();
    const QByteArray bits = PdfJbig2ToBits(img);
    if (bits.size() != qsizetype((int64_t(img.Width) + 7) / 8) * img.Height) std::abort();
  } catch (const EpdfJbig2Error&) {
  }
  return 0;
}
