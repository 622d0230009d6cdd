#pragma once
// JPEG 2000 decoding of JPXDecode data (a JP2 file or a raw codestream) to 8-bit samples.
//
// PdfDecodeJpx raises EpdfJpxError for data it cannot decode; PdfTryDecodeJpx gives False
// and an empty image instead, never a partial one. Only that error is caught: memory
// exhaustion and internal faults leave both as exceptions. Sizes, structure counts and the
// work of one decoding are capped, so hostile data cannot exhaust memory or time. Each call
// builds its own decoder: calls may run on several threads at once.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

FV_DECLARE_EXCEPTION(EpdfJpxError, EpdfError);

// A decoded image; owns its arrays.
struct TpdfJpxImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;  // colour channels, alpha excluded
  QByteArray Samples;      // Width x Height x Components bytes, pixel-interleaved
  QByteArray Alpha;        // Width x Height bytes, or empty
  QString ColorSpace;      // "DeviceGray", "DeviceRGB", "DeviceCMYK" or empty
  QByteArray IccProfile;   // profile bytes of the colr box, unparsed
  int32_t BitDepth = 0;    // depth of the first channel before the conversion to 8 bits
};

// Decodes AData; an image of at least 1 x 1 pixels or EpdfJpxError.
TpdfJpxImage PdfDecodeJpx(const QByteArray& AData);
// The same into AImage: True on success; on failure AImage is cleared and the result is False.
bool PdfTryDecodeJpx(const QByteArray& AData, TpdfJpxImage& AImage);

// Threads one decoding may use for its code-blocks and components: 0 (the default) for one per
// core, up to 8. Applies to decodings that start afterwards.
void PdfSetJpxThreads(int32_t ACount);
