// The page-image routines: encoding and writing page images, reading their pixels, and the
// platform decoder of encoded images that image decoding uses for JPEG.
#include "pdf/core/Folvane.Objects.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// Installed when the program loads this unit, as the platform decoder does at start-up.
const bool GJpegHookInstalled = [] {
  PdfSetJpegHook(&PdfSkiaDecodeEncoded);
  return true;
}();

bool WriteImage(const QImage& AImage, QIODevice& ADevice, bool AJpeg, int AQuality)
{
  QImageWriter writer(&ADevice, AJpeg ? "jpeg" : "png");
  // The PNG writer reads its quality as a compression level; 80 favours speed.
  writer.setQuality(AJpeg ? std::clamp(AQuality, 1, 100) : 80);
  // JPEG has no alpha: a page image is opaque, anything else goes onto white.
  if (AJpeg && AImage.hasAlphaChannel()) {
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
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly) || !WriteImage(AImage, file, false, 80) || !file.commit())
    throw EpdfError(QStringLiteral("Bild kann nicht geschrieben werden: %1 (%2)").arg(AFileName, file.errorString()));
}

bool PdfSkiaDecodeEncoded(const QByteArray& AData, TpdfBitmap& ABitmap)
{
  ABitmap = TpdfBitmap();
  if (AData.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(AData);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Refuse before allocating when the header claims more than any image may have.
  const QSize size = reader.size();
  if (size.isValid() && int64_t(size.width()) * size.height() > kPdfImageMaxPixels) return false;
  QImage image;
  if (!reader.read(&image)) return false;
  const QByteArray pixels = PdfSkiaImagePixels(image);
  if (pixels.isEmpty()) return false;
  ABitmap.Width = image.width();
  ABitmap.Height = image.height();
  ABitmap.Pixels = pixels;
  return true;
}
