// libFuzzer harness of the shading rasteriser and of image sample conversion. The first bytes
// choose the shading type, the bit widths and the image's size and depth; the rest is mesh or
// sample data. Results must keep their promised sizes; the raster is kept small.
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Shading.h"
#include "pdf/text/Folvane.ColorSpace.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 6 || Size > (1u << 16)) return 0;
  static const int kTypes[] = {4, 5, 6, 7};
  static const int kCoord[] = {1, 2, 4, 8, 12, 16, 24, 32};
  static const int kComp[] = {1, 2, 4, 8, 12, 16};
  static const int kFlag[] = {2, 4, 8};
  const QByteArray rest(reinterpret_cast<const char*>(Data + 6), qsizetype(Size - 6));

  TpdfDocument doc;
  auto d = std::make_unique<TpdfDict>();
  d->PutInt("ShadingType", kTypes[Data[0] % 4]);
  d->PutName("ColorSpace", Data[1] & 1 ? "DeviceRGB" : "DeviceGray");
  d->PutInt("BitsPerCoordinate", kCoord[Data[2] % 8]);
  d->PutInt("BitsPerComponent", kComp[Data[3] % 6]);
  d->PutInt("BitsPerFlag", kFlag[Data[4] % 3]);
  d->PutInt("VerticesPerRow", Data[5] % 7);
  d->Put("Decode", TpdfArray::FromNumbers({-50, 300, -50, 300, 0, 1, 0, 1, 0, 1}));
  TpdfStream mesh(std::move(d), rest);
  auto cs = TpdfColorSpace::Load(&doc, mesh.Dict()->Get("ColorSpace"), nullptr);
  TpdfShadingRaster raster;
  if (PdfRasterShading(&doc, mesh.Dict(), &mesh, cs.get(), nullptr, TpdfMatrix::Identity(), TpdfRect{0, 0, 200, 200},
                       raster, 40000) &&
      !raster.Bitmap.Pixels.isEmpty() &&
      raster.Bitmap.Pixels.size() != qsizetype(raster.Bitmap.Width) * raster.Bitmap.Height * 4)
    std::abort();

  // The same bytes as image samples of a small image of any depth and colour space.
  static const int kBits[] = {1, 2, 4, 8, 16};
  auto img = std::make_unique<TpdfDict>();
  const int w = 1 + Data[2] % 40, h = 1 + Data[3] % 40;
  img->PutInt("Width", w);
  img->PutInt("Height", h);
  img->PutInt("BitsPerComponent", kBits[Data[4] % 5]);
  img->PutName("ColorSpace", Data[1] & 2 ? "DeviceCMYK" : Data[1] & 1 ? "DeviceRGB" : "DeviceGray");
  if (Data[5] & 1) img->Put("Decode", TpdfArray::FromNumbers({1, 0, 1, 0, 1, 0, 1, 0}));
  if (Data[5] & 2) img->Put("Mask", TpdfArray::FromNumbers({0, 100, 0, 100, 0, 100, 0, 100}));
  if (Data[5] & 4) img->PutBool("ImageMask", true);
  TpdfStream image(std::move(img), rest);
  const TpdfBitmap b = PdfImageToBitmap(&doc, &image, nullptr);
  if (!b.IsEmpty() && b.Pixels.size() != qsizetype(b.Width) * b.Height * 4) std::abort();
  return 0;
}
