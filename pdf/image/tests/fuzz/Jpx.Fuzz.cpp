// libFuzzer harness of the JPEG 2000 decoder. Only EpdfJpxError may leave it (anything else,
// memory exhaustion included, ends the run), the Try form must agree with it, and a decoded
// image must have the sizes it claims.
#include "pdf/image/Folvane.Jpx.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TpdfJpxImage img;
  const bool ok = PdfTryDecodeJpx(data, img);
  if (!ok && (img.Width != 0 || !img.Samples.isEmpty())) std::abort();
  if (ok) {
    const qsizetype n = qsizetype(img.Width) * img.Height;
    if (img.Samples.size() != n * img.Components) std::abort();
    if (!img.Alpha.isEmpty() && img.Alpha.size() != n) std::abort();
  }
  try {
    if (PdfDecodeJpx(data).Samples != img.Samples || !ok) std::abort();
  } catch (const EpdfJpxError&) {
    if (ok) std::abort();
  }
  return 0;
}
