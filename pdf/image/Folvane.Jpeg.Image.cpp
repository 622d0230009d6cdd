// The JPEG decoder's forms over QByteArray: the decoder proper (Folvane.Jpeg.cpp, without Qt)
// with its refusals raised as EJpeg.
#include "pdf/image/Folvane.Jpeg.Internal.h"

#include "pdf/image/Folvane.Jpeg.h"

namespace {

// Only borrows the bytes: AData must stay alive and unchanged while the source is in use.
TJpegSource SourceOf(const QByteArray& AData)
{
  return TJpegSource{reinterpret_cast<const uint8_t*>(AData.constData()), AData.size(), nullptr};
}

EJpeg Raised(const TJpegRefused& ARefused) { return EJpeg(QString::fromUtf8(ARefused.Message)); }

}  // namespace

TpdfJpegImage PdfDecodeJpeg(const QByteArray& AData, int32_t AColorTransform)
{
  TpdfJpegImage img;
  // Can run more than once for one image; each call replaces size and buffer together, so they
  // match the last frame.
  const TJpegImageMemory memory = [&img](int32_t AWidth, int32_t AHeight, int32_t AComponents) {
    img.Width = AWidth;
    img.Height = AHeight;
    img.Components = AComponents;
    // The product is formed in 64 bits, since 32 could overflow for a large image.
    img.Samples = QByteArray(qsizetype(int64_t(AWidth) * AHeight * AComponents), Qt::Uninitialized);
    return reinterpret_cast<uint8_t*>(img.Samples.data());
  };
  try {
    JpegDecode(SourceOf(AData), AColorTransform, nullptr, memory);
  } catch (const TJpegRefused& e) {
    throw Raised(e);
  }
  return img;
}

// On false AImage is empty, never partly decoded. Only EJpeg is caught; other exceptions, such as
// a failed allocation, pass through.
bool PdfTryDecodeJpeg(const QByteArray& AData, TpdfJpegImage& AImage, int32_t AColorTransform)
{
  AImage = TpdfJpegImage();
  try {
    AImage = PdfDecodeJpeg(AData, AColorTransform);
    return true;
  } catch (const EJpeg&) {
    AImage = TpdfJpegImage();
    return false;
  }
}

// False also when the sink itself stops. Rows delivered before a failure are not taken back.
bool PdfTryDecodeJpegRows(const QByteArray& AData, const TpdfJpegRowSink& ASink, int32_t AColorTransform)
{
  try {
    JpegDecode(SourceOf(AData), AColorTransform, &ASink, {});
    return true;
  } catch (const TJpegRefused&) {
    return false;
  }
}

// The outputs stay 0 unless the result is true, because the header is read into locals first.
bool PdfJpegInfo(const QByteArray& AData, int32_t& AWidth, int32_t& AHeight, int32_t& AComponents)
{
  AWidth = AHeight = AComponents = 0;
  try {
    int32_t w = 0, h = 0, n = 0;
    if (!JpegFrameInfo(SourceOf(AData), w, h, n)) return false;
    AWidth = w;
    AHeight = h;
    AComponents = n;
    return true;
  } catch (const TJpegRefused&) {
    return false;
  }
}
