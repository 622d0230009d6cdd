// libFuzzer harness of the viewer's image decoding: the bytes as a raster image (with the GIF
// poster search) and as an SVG document. Only EhtmlImageDecodeError may leave the raster decode.
#include "html/viewer/images/FvHtml.Viewer.ImageDecode.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    QSizeF natural;
    (void)DecodeRasterImage(data, &natural);
  } catch (const EhtmlImageDecodeError&) {
  }
  (void)RasterizeSvgImage(data);
  std::vector<double> delays;
  (void)ReadGifFrameDelays(data, delays);
  return 0;
}
