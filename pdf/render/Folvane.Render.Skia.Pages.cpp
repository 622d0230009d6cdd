// The page-image routines: encoding and writing page images, reading their pixels, and the
// platform decoder of encoded images that image decoding uses for JPEG.
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/image/Folvane.Png.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "pdf/text/Folvane.Icc.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "platform/os/FvOs.ImageDecode.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// PNG through the project's writer: grey or RGB where every pixel is opaque (a page image),
// RGB with alpha otherwise. The formats a page comes in are read in place, without a copy.
bool WritePng(const QImage& AImage, QIODevice& ADevice)
{
  QImage source = AImage;
  const QImage::Format format = AImage.format();
  if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32 &&
      format != QImage::Format_RGB32)
    source = AImage.convertToFormat(AImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  TpdfPngPixels pixels;
  pixels.Bits = source.constBits();
  pixels.Width = source.width();
  pixels.Height = source.height();
  pixels.BytesPerLine = source.bytesPerLine();
  pixels.IgnoreAlpha = source.format() == QImage::Format_RGB32;
  pixels.DotsPerMeterX = source.dotsPerMeterX();
  pixels.DotsPerMeterY = source.dotsPerMeterY();
  const TpdfPngColour colour = PdfPngColourOf(pixels);
  // PNG keeps alpha apart from the colour: see-through premultiplied pixels are undone first
  // (an opaque premultiplied pixel is already the plain one).
  if (colour == TpdfPngColour::Rgba && source.format() == QImage::Format_ARGB32_Premultiplied) {
    source = source.convertToFormat(QImage::Format_ARGB32);
    pixels.Bits = source.constBits();
    pixels.BytesPerLine = source.bytesPerLine();
  }
  return PdfPngWrite(pixels, colour, ADevice);
}

bool WriteImage(const QImage& AImage, QIODevice& ADevice, bool AJpeg, int AQuality)
{
  if (!AJpeg) return WritePng(AImage, ADevice);
  QImageWriter writer(&ADevice, "jpeg");
  writer.setQuality(std::clamp(AQuality, 1, 100));
  // JPEG has no alpha: a page image is opaque, anything else goes onto white.
  if (AImage.hasAlphaChannel()) {
    QImage flat(AImage.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    for (int y = 0; y < AImage.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(AImage.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
      for (int x = 0; x < AImage.width(); ++x) {
        const QRgb p = in[x];  // premultiplied: colour plus white times what is left
        const int rest = 255 - qAlpha(p);
        out[x] = qRgb(qRed(p) + rest, qGreen(p) + rest, qBlue(p) + rest);
      }
    }
    return writer.write(flat);
  }
  return writer.write(AImage);
}

}  // namespace

QByteArray PdfSkiaImagePixels(const QImage& AImage)
{
  if (AImage.isNull()) return {};
  const QImage rgba = AImage.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return {};
  const int rowBytes = rgba.width() * 4;
  QByteArray r(qsizetype(rowBytes) * rgba.height(), Qt::Uninitialized);
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(r.data() + qsizetype(y) * rowBytes, rgba.constScanLine(y), size_t(rowBytes));
  return r;
}

QByteArray PdfSkiaEncodeImage(const QImage& AImage, bool AJpeg, int AQuality)
{
  if (AImage.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!WriteImage(AImage, buffer, AJpeg, AQuality)) return {};
  return bytes;
}

void PdfSkiaSaveImage(const QImage& AImage, const QString& AFileName)
{
  if (AImage.isNull()) return;
  FvWriteFileAtomic<EpdfError>(AFileName,
                               [&AImage](QIODevice& ADevice) { return WriteImage(AImage, ADevice, false, 80); });
}

bool PdfSkiaDecodeEncoded(const QByteArray& AData, TpdfBitmap& ABitmap)
{
  ABitmap = TpdfBitmap();
  if (AData.isEmpty()) return false;
  // Full quality: the exact inverse DCT and smooth chroma upsampling, as PDF viewers decode.
  // An image over the pixel limit (a large page scanned finely) is decoded at a reduced size,
  // by the whole factors the JPEG decoder reduces by while it decodes; the caller fits the
  // bitmap to its cells.
  TfvImageDecodeLimits limits;
  limits.MaxPixels = kPdfImageMaxPixels;
  limits.WholeFactors = true;
  limits.Quality = 100;
  QImage image;
  if (!FvDecodeImageLimited(AData, limits, image)) return false;
  QByteArray pixels;
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_Grayscale8) {
    // The common JPEG results straight into the bitmap's bytes, without a converted copy.
    const int w = image.width(), h = image.height();
    pixels = QByteArray(qsizetype(w) * h * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(pixels.data());
    const bool grey = image.format() == QImage::Format_Grayscale8;
    for (int y = 0; y < h; ++y) {
      uint8_t* o = out + qsizetype(y) * w * 4;
      if (grey) {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < w; ++x) o[x * 4] = o[x * 4 + 1] = o[x * 4 + 2] = in[x], o[x * 4 + 3] = 255;
      } else {
        // 0xffRRGGBB words to the bytes R, G, B, 255 (a little-endian word A B G R).
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* o32 = reinterpret_cast<uint32_t*>(o);
        for (int x = 0; x < w; ++x) {
          const uint32_t p = in[x];
          o32[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
      }
    }
  } else {
    pixels = PdfSkiaImagePixels(image);
  }
  if (pixels.isEmpty()) return false;
  ABitmap.Width = image.width();
  ABitmap.Height = image.height();
  ABitmap.Pixels = pixels;
  return true;
}

void PdfSkiaInstall()
{
  static std::once_flag once;
  std::call_once(once, [] {
    PdfSetJpegHook(&PdfSkiaDecodeEncoded);
    PdfSetImageToBitmap(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
    PdfSetBitmapDropped(&PdfSkiaDropCachedImages);
  });
}

namespace {

std::mutex GPageRunMutex;
int GPageRuns = 0;

}  // namespace

TpdfSkiaPageRunMemory::TpdfSkiaPageRunMemory()
{
#if defined(__GLIBC__)
  // A page's buffers (decoded images, the page, the encoder's) are megabytes each. By default
  // they are mapped of their own or handed back from the top of the heap when freed, so every
  // page faults all of them in afresh: they stay in the heap instead, for the next page.
  std::scoped_lock lock(GPageRunMutex);
  if (GPageRuns++ == 0) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  }
#endif
}

TpdfSkiaPageRunMemory::~TpdfSkiaPageRunMemory()
{
#if defined(__GLIBC__)
  std::scoped_lock lock(GPageRunMutex);
  if (--GPageRuns == 0) {
    // The C library's starting values, then what is free goes back at once.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
  }
#endif
}

QImage PdfSkiaRenderPage(TpdfRenderer& ARenderer, int APage, const TpdfRenderOptions& AOptions)
{
  PdfSkiaInstall();
  TpdfPage* page = ARenderer.Document()->GetPage(APage);
  TpdfSkiaDevice device;
  ARenderer.Render(page, &device, AOptions);
  return device.TakeImage();
}

QImage PdfSkiaPageImage(TpdfDocument& ADocument, int APage, double AScale, QStringList* AWarnings,
                        std::shared_ptr<TpdfFontProgramCache> APrograms)
{
  PdfSkiaInstall();
  TpdfRenderer renderer(&ADocument);
  renderer.SetFontProgramCache(std::move(APrograms));
  renderer.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = AScale;
  QImage image = PdfSkiaRenderPage(renderer, APage, options);
  if (AWarnings) AWarnings->append(renderer.Warnings());
  return image;
}

void PdfSkiaPageBands(TpdfDocument& ADocument, int APage, double AScale, int64_t ABandBytes,
                      const std::function<void(int AWidth, int AHeight)>& ASize,
                      const std::function<void(int ATop, int ARows, const QByteArray& APixels)>& ABand,
                      std::shared_ptr<TpdfFontProgramCache> APrograms)
{
  PdfSkiaInstall();
  TpdfRenderer renderer(&ADocument);
  renderer.SetFontProgramCache(std::move(APrograms));
  renderer.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
  TpdfRenderOptions options = TpdfRenderOptions::Default();
  options.Scale = AScale;
  TpdfPage* page = ADocument.GetPage(APage);
  int w = 0, h = 0;
  TpdfRenderer::PageSize(page, options, w, h);
  ASize(w, h);
  const int rows = int(std::clamp<int64_t>(ABandBytes / (int64_t(w) * 4), 1, h));
  for (int top = 0; top < h; top += rows) {
    // Each band runs the page again, clipped to its rows.
    QImage band(w, std::min(rows, h - top), QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
      throw EpdfError(QStringLiteral("Kein Speicher für ein Seitenbild von %1 x %2 Pixeln.").arg(w).arg(rows));
    band.fill(0);
    TpdfSkiaDevice device(&band, top);
    renderer.Render(page, &device, options);
    ABand(top, band.height(), PdfSkiaImagePixels(band));
  }
}

TpdfPlateRaster PdfSkiaPlateRaster(TpdfDocument& ADocument, const QByteArray& AProfile)
{
  TpdfDocument* doc = &ADocument;
  return [doc, AProfile](int APage, double ADpi, const QString& AInk, bool ASpotsToProcess, int& AWidth,
                         int& AHeight) -> QByteArray {
    AWidth = 0;
    AHeight = 0;
    std::unique_ptr<TpdfIccReverse> reverse;
    if (!AProfile.isEmpty()) {
      std::unique_ptr<TpdfIccProfile> profile = TpdfIccProfile::Load(AProfile);
      // Only a CMYK profile that can go from XYZ is of use; any other is ignored.
      if (profile && profile->ColorSpace() == QLatin1StringView("CMYK") && profile->CanFromXYZ())
        reverse = std::make_unique<TpdfIccReverse>(std::move(profile));
    }
    TpdfRenderer renderer(doc);
    renderer.SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = ADpi / 72;
    options.ForPrint = true;
    QImage image;
    PdfBeginPlate(AInk, ASpotsToProcess, reverse.get());
    try {
      image = PdfSkiaRenderPage(renderer, APage, options);
    } catch (...) {
      PdfEndPlate();
      throw;
    }
    PdfEndPlate();
    const QByteArray pixels = PdfSkiaImagePixels(image);
    if (pixels.isEmpty()) return {};
    AWidth = image.width();
    AHeight = image.height();
    QByteArray ink(qsizetype(AWidth) * AHeight, Qt::Uninitialized);
    for (qsizetype i = 0; i < ink.size(); ++i) ink[i] = char(255 - uchar(pixels[i * 4]));
    return ink;
  };
}

TpdfRegionRenderer PdfSkiaRegionRenderer(TpdfDocument& ADocument)
{
  struct TCache {
    int Page = -1;
    int Dpi = 0;
    QImage Image;
    std::shared_ptr<TpdfFontProgramCache> Programs;
  };
  auto cache = std::make_shared<TCache>();
  TpdfDocument* doc = &ADocument;
  cache->Programs = std::make_shared<TpdfFontProgramCache>(doc);
  return [doc, cache](int APage, const TpdfRect& ARect, int ADpi) -> QByteArray {
    if (cache->Image.isNull() || cache->Page != APage || cache->Dpi != ADpi) {
      cache->Image = PdfSkiaPageImage(*doc, APage, ADpi / 72.0, nullptr, cache->Programs);
      cache->Page = APage;
      cache->Dpi = ADpi;
    }
    if (ARect.Right - ARect.Left <= 0 || ARect.Top - ARect.Bottom <= 0)
      return PdfSkiaEncodeImage(cache->Image, false, 80);
    // The region's corners through the page matrix, so rotated pages crop the right part.
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = ADpi / 72.0;
    const TpdfRect r = TpdfRenderer::PageMatrix(doc->GetPage(APage), options).ApplyRect(ARect);
    const QRect px = QRect(QPoint(int(std::floor(r.Left)), int(std::floor(r.Bottom))),
                           QPoint(int(std::ceil(r.Right)) - 1, int(std::ceil(r.Top)) - 1))
                       .intersected(cache->Image.rect());
    if (px.isEmpty()) return {};
    return PdfSkiaEncodeImage(cache->Image.copy(px), false, 80);
  };
}
