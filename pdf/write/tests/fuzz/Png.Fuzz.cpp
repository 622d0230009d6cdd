// libFuzzer harness of the PNG decoder: either false, EpdfError for an oversized header, or an
// image whose arrays have exactly the sizes its fields promise.
#include "pdf/write/Folvane.Images.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  // Headers of more than four million pixels are skipped to keep the fuzzer fast (the caps of
  // the decoder are tested by the unit tests).
  const qsizetype ihdr = data.indexOf("IHDR");
  if (ihdr >= 0 && ihdr + 12 <= data.size()) {
    auto be32 = [&](qsizetype P) {
      return (uint32_t(uint8_t(data[P])) << 24) | (uint32_t(uint8_t(data[P + 1])) << 16) | (uint32_t(uint8_t(data[P + 2])) << 8) |
             uint8_t(data[P + 3]);
    };
    if (uint64_t(be32(ihdr + 4)) * be32(ihdr + 8) > (uint64_t(1) << 22)) return 0;
  }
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
