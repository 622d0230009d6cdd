// libFuzzer harness of the PNG decoder: either false, EpdfError for an oversized header, or an
// image whose arrays have exactly the sizes its fields promise.
#include "pdf/write/Folvane.Images.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  TpdfImage image;
  try {
    if (!PdfDecodePng(data, image)) return 0;
  } catch (const EpdfError&) {
    return 0;
  }
  const int64_t pixels = int64_t(image.Width) * image.Height;
  if (image.Data.size() != pixels * image.Components) std::abort();
  if (!image.Alpha.isEmpty() && image.Alpha.size() != pixels) std::abort();
  return 0;
}
