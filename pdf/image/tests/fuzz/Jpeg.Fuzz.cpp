// libFuzzer harness of the JPEG decoder and encoder. Decoding either fails with an empty image
// (the raising form with EJpeg) or gives exactly width × height × components samples, and the
// row form gives the same (with interpolated chroma as many), also reading the data through a
// reader in small pieces; frames beyond a few million
// samples are skipped to keep the fuzzer fast. Small inputs are also encoded as pixels, and the
// encoder's file must decode again at the same size.
#include "pdf/image/Folvane.Jpeg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 2 || Size > (1u << 20)) return 0;
  const QByteArray data(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
  const int32_t transform = int32_t(Data[0] % 3) - 1;

  int32_t w = 0, h = 0, n = 0;
  const bool info = PdfJpegInfo(data, w, h, n);
  if (!info && (w != 0 || h != 0 || n != 0)) std::abort();
  // Every frame header of the data (not only the first) small enough to decode quickly.
  int64_t largest = 0;
  for (qsizetype i = 0; i + 9 < data.size(); ++i) {
    const uchar m = uchar(data[i + 1]);
    if (uchar(data[i]) == 0xFF && m >= 0xC0 && m <= 0xC2) {
      const int64_t fh = uchar(data[i + 5]) << 8 | uchar(data[i + 6]);
      const int64_t fw = uchar(data[i + 7]) << 8 | uchar(data[i + 8]);
      largest = std::max(largest, fh * fw * uchar(data[i + 9]));
    }
  }
  if (info && largest <= (int64_t(1) << 22)) {
    TpdfJpegImage img;
    if (PdfTryDecodeJpeg(data, img, transform)) {
      if (img.Samples.size() != int64_t(img.Width) * img.Height * img.Components) std::abort();
      if (img.Components < 1 || img.Components > 4 || img.Width < 1) std::abort();
    } else if (img.Width != 0 || img.Height != 0 || img.Components != 0 || !img.Samples.isEmpty()) {
      std::abort();
    }
    // The row form agrees: the same answer, and when it succeeds the same samples, band by band
    // from the top.
    QByteArray rows;
    int32_t begins = 0;
    TpdfJpegRowSink sink;
    sink.Begin = [&](int32_t AWidth, int32_t AHeight, int32_t AComponents) {
      ++begins;
      return AWidth == img.Width && AHeight == img.Height && AComponents == img.Components;
    };
    sink.Rows = [&](int32_t ATop, int32_t ARows, const uint8_t* ASamples, int64_t ARowBytes) {
      if (begins != 1 || ARows < 1 || ARowBytes != int64_t(img.Width) * img.Components ||
          int64_t(ATop) * ARowBytes != rows.size())
        std::abort();
      rows.append(reinterpret_cast<const char*>(ASamples), qsizetype(ARows * ARowBytes));
      return true;
    };
    if (PdfTryDecodeJpegRows(data, sink, transform) != (img.Width != 0) || (img.Width != 0 && rows != img.Samples))
      std::abort();
    // Through a reader, a few bytes a call: the same answer and samples.
    const int64_t piece = Data[0] % 13 + 1;
    const TpdfJpegReader read = [&](int64_t AOffset, uint8_t* ABuffer, int64_t ALength) -> int64_t {
      if (AOffset < 0 || AOffset >= data.size() || ALength < 1) std::abort();
      const int64_t n = std::min({ALength, piece, int64_t(data.size()) - AOffset});
      std::memcpy(ABuffer, data.constData() + AOffset, size_t(n));
      return n;
    };
    rows.clear();
    begins = 0;
    if (PdfTryDecodeJpegRows(read, data.size(), sink, transform) != (img.Width != 0) ||
        (img.Width != 0 && rows != img.Samples))
      std::abort();
    // With interpolated chroma: the same answer and every row once, from the top.
    rows.clear();
    begins = 0;
    sink.SmoothChroma = true;
    if (PdfTryDecodeJpegRows(data, sink, transform) != (img.Width != 0) ||
        (img.Width != 0 && rows.size() != img.Samples.size()))
      std::abort();
    // The raising form agrees, and only its own error leaves it.
    try {
      if (PdfDecodeJpeg(data, transform).Samples != img.Samples || img.Width == 0) std::abort();
    } catch (const EJpeg&) {
      if (img.Width != 0) std::abort();
    }
  }

  // The same bytes as pixels: width from the first byte, grey or RGB.
  const int32_t comps = Data[0] & 1 ? 3 : 1;
  const int32_t width = Data[0] % 37 + 1;
  const int32_t height = int32_t(data.size()) / (width * comps);
  if (height >= 1 && height <= 64) {
    const QByteArray jpeg = PdfEncodeJpeg(data, width, height, comps, Data[0] % 101);
    TpdfJpegImage back;
    if (!PdfTryDecodeJpeg(jpeg, back) || back.Width != width || back.Height != height || back.Components != comps) {
      std::abort();
    }
  }
  return 0;
}
