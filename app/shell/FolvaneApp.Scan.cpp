/*
 * Fetches one page from the scanner and hands it back as PNG bytes. FvScanPages turns the caller's
 * mode number into a SANE mode, takes the raw frame from FvOsScanOnePage, has FvScanFrameImage
 * rebuild it as a QImage and compresses that into the caller's array. A failure on the way ends in
 * false plus a German text, with MessageOf wording the device's own states. Nothing is remembered
 * between calls.
 */
#include "app/shell/FolvaneApp.Scan.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QBuffer>

#include <cstring>

namespace {

// Cancelled yields an empty text, which lets the caller tell it from a failure although
// FvScanPages returns false for both.
QString MessageOf(const TFvOsScanResult& AResult)
{
  switch (AResult.Status) {
    case TFvOsScanStatus::Ok:
    case TFvOsScanStatus::Cancelled: return {};
    case TFvOsScanStatus::NoDocuments: return FvTr("Im Einzug liegt kein Papier.");
    case TFvOsScanStatus::NotReady: return FvTr("Der Scanner ist nicht bereit (ausgeschaltet oder nicht verbunden).");
    case TFvOsScanStatus::Busy: return FvTr("Der Scanner ist gerade belegt.");
    case TFvOsScanStatus::NoDevice: return FvTr("Kein Scanner gefunden. Bitte den Scanner einschalten und anschließen.");
    case TFvOsScanStatus::EmptyImage: return FvTr("Der Scanner hat kein lesbares Bild geliefert.");
    case TFvOsScanStatus::Failed: break;
  }
  return AResult.Detail.isEmpty() ? FvTr("Der Scanner hat kein lesbares Bild geliefert.") : AResult.Detail;
}

}  // namespace

bool FvScanAvailable() { return FvOsScanDevicePresent(); }

bool FvScanHasSystemDialog() { return false; }

QImage FvScanFrameImage(const TFvOsScanFrame& AFrame)
{
  // The row loop below reads Data without checks of its own, so a frame with too few bytes has to
  // stop here.
  const int64_t bytes = FvOsScanFrameBytes(AFrame.Width, AFrame.BytesPerLine, AFrame.Height, AFrame.Depth, AFrame.Color);
  if (bytes <= 0 || AFrame.Data.size() < bytes) return {};
  if (AFrame.Depth == 1 && AFrame.Color) return {};
  QImage::Format format = QImage::Format_Invalid;
  if (AFrame.Depth == 1) format = QImage::Format_Mono;
  else if (AFrame.Depth == 8) format = AFrame.Color ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
  else format = AFrame.Color ? QImage::Format_RGBX64 : QImage::Format_Grayscale16;
  QImage image(AFrame.Width, AFrame.Height, format);
  if (image.isNull()) return {};
  if (AFrame.Depth == 1) image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});  // a set bit is black
  const char* src = AFrame.Data.constData();
  for (int32_t y = 0; y < AFrame.Height; ++y, src += AFrame.BytesPerLine) {
    uchar* dst = image.scanLine(y);
    if (AFrame.Depth == 16 && AFrame.Color) {
      auto* px = reinterpret_cast<quint16*>(dst);
      for (int32_t x = 0; x < AFrame.Width; ++x) {
        // RGBX64 holds four 16-bit channels, the frame three: pixel 2 is read at byte 12 and
        // written at byte 16.
        std::memcpy(px + 4 * x, src + 6 * x, 6);
        px[4 * x + 3] = 0xFFFF;
      }
    } else {
      // Row lengths may differ, as QImage pads lines to 4 bytes: 10 gray pixels sent as 10 bytes
      // go into a 12-byte line, and only 10 are copied.
      std::memcpy(dst, src, size_t(std::min<qsizetype>(image.bytesPerLine(), AFrame.BytesPerLine)));
    }
  }
  return image;
}

bool FvScanPages(int32_t AColorMode, int32_t ADpi, QByteArray& AData, QString& AMessage)
{
  AData.clear();
  AMessage.clear();
  const TFvOsScanMode mode = AColorMode == 0 ? TFvOsScanMode::Color
                             : AColorMode == 2 ? TFvOsScanMode::Lineart
                                               : TFvOsScanMode::Gray;
  const TFvOsScanResult result = FvOsScanOnePage(mode, ADpi);
  if (result.Status != TFvOsScanStatus::Ok) {
    AMessage = MessageOf(result);
    return false;
  }
  QImage image = FvScanFrameImage(result.Frame);
  if (image.isNull()) {
    AMessage = FvTr("Der Scanner hat kein lesbares Bild geliefert.");
    return false;
  }
  // The threshold gives plain black and white areas without a dither pattern.
  if (result.GrayForLineart) image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  QBuffer buffer(&AData);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    // A failed save may have written part of a PNG already.
    AData.clear();
    AMessage = FvTr("Der Scanner hat kein lesbares Bild geliefert.");
    return false;
  }
  return true;
}
