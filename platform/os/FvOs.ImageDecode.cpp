#include "platform/os/FvOs.ImageDecode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

int64_t PixelCount(const QSize& ASize) { return int64_t(ASize.width()) * ASize.height(); }

int64_t QtAllocationPixels()
{
  // Qt refuses an image above its allocation limit (megabytes, 0: none); 4 bytes a pixel is the
  // widest format the readers hand out.
  const int64_t mb = QImageReader::allocationLimit();
  return mb > 0 ? mb * 1024 * 1024 / 4 : 0;
}

// Only the JPEG reader decodes at a reduced size (libjpeg's scaled inverse DCT); the PNG reader
// accepts a scaled size too, but decodes the whole image before it scales.
bool ReducesWhileDecoding(const QImageReader& AReader)
{
  const QByteArray format = AReader.format().toLower();
  return (format == "jpeg" || format == "jpg") && AReader.supportsOption(QImageIOHandler::ScaledSize);
}

}  // namespace

int64_t FvImageFullDecodeCap(const TfvImageDecodeLimits& ALimits)
{
  const int64_t qt = QtAllocationPixels();
  if (ALimits.MaxFullPixels > 0) return qt > 0 ? std::min(qt, ALimits.MaxFullPixels) : ALimits.MaxFullPixels;
  return qt;
}

QSize FvImageDecodeTargetSize(const QSize& ASource, const TfvImageDecodeLimits& ALimits)
{
  if (!ASource.isValid() || ASource.isEmpty()) return ASource;
  const int w = ASource.width(), h = ASource.height();
  const bool overPixels = ALimits.MaxPixels > 0 && PixelCount(ASource) > ALimits.MaxPixels;
  const bool overSide = ALimits.MaxSide > 0 && std::max(w, h) > ALimits.MaxSide;
  if (!overPixels && !overSide) return ASource;
  if (ALimits.WholeFactors) {
    // The reduced image must stay below Qt's limit too, or the reader refuses it after all.
    const int64_t qtLimit = QtAllocationPixels();
    int64_t maxReduced = ALimits.MaxPixels > 0 ? ALimits.MaxPixels : PixelCount(ASource);
    if (qtLimit > 0) maxReduced = std::min(maxReduced, qtLimit * 9 / 10);
    const auto fits = [&](int k) {
      const int64_t rw = (w + k - 1) / k, rh = (h + k - 1) / k;
      return rw * rh <= maxReduced && (ALimits.MaxSide <= 0 || std::max(rw, rh) <= ALimits.MaxSide);
    };
    int k = 2;
    while (k <= 64 && !fits(k)) ++k;
    if (k > 64) return {};
    return QSize((w + k - 1) / k, (h + k - 1) / k);
  }
  double scale = 1;
  if (overSide) scale = std::min(scale, double(ALimits.MaxSide) / std::max(w, h));
  if (overPixels) scale = std::min(scale, std::sqrt(double(ALimits.MaxPixels) / double(PixelCount(ASource))));
  const int rw = std::max(1, int(std::nearbyint(w * scale)));
  const int rh = std::max(1, int(std::nearbyint(h * scale)));
  return QSize(std::min(rw, w), std::min(rh, h));
}

bool FvDecodeImageLimited(const QByteArray& AData, const TfvImageDecodeLimits& ALimits, QImage& AImage,
                          TfvImageDecodeInfo* AInfo)
{
  AImage = QImage();
  TfvImageDecodeInfo info;
  const auto done = [&](bool AOk) {
    if (AInfo) *AInfo = info;
    if (!AOk) AImage = QImage();
    return AOk;
  };
  if (AData.isEmpty()) return done(false);
  QBuffer buffer;
  buffer.setData(AData);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  info.Format = reader.format();
  // Raster formats only: a vector document (Qt's SVG reader) lays itself out while its size is
  // asked, with no bound on the work; SVG has a guarded rasteriser of its own.
  const QByteArray format = info.Format.toLower();
  if (format.isEmpty() || format == "svg" || format == "svgz") return done(false);
  if (ALimits.Quality >= 0) reader.setQuality(std::clamp(ALimits.Quality, 0, 100));
  const QSize size = reader.size();
  info.SourceSize = size;
  info.Animated = reader.supportsAnimation();
  if (size.isValid()) {
    const QSize target = FvImageDecodeTargetSize(size, ALimits);
    if (!target.isValid()) return done(false);
    if (target != size) {
      // A reader that cannot reduce while decoding first decodes the whole image: only under the cap.
      if (!ReducesWhileDecoding(reader)) {
        const int64_t cap = FvImageFullDecodeCap(ALimits);
        if (cap > 0 && PixelCount(size) > cap) return done(false);
      }
      reader.setScaledSize(target);
    }
  }
  if (!reader.read(&AImage) || AImage.isNull()) return done(false);
  info.DecodedSize = AImage.size();
  if (!info.SourceSize.isValid()) info.SourceSize = AImage.size();
  return done(true);
}
