#pragma once
// JBIG2 decoding of the data PDF embeds (segments without a file header, optionally preceded
// by the global segments of the JBIG2Globals stream) into one page bitmap.
//
// Every failure raises EpdfJbig2Error with a German message and leaves no partial result.
// Sizes, symbol counts and the total work of one decoding are capped, the work budget sized
// from the page (and so from the image it is shown as), so hostile data cannot exhaust memory
// or time.
// Each call builds its own decoder: calls may run on several threads at once.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>

#include <cstdint>

FV_DECLARE_EXCEPTION(EpdfJbig2Error, EpdfError);

// A decoded page: Width x Height bytes, row by row from the top, 1 black and 0 white.
struct TpdfJbig2Image {
  int32_t Width = 0;
  int32_t Height = 0;
  QByteArray Pixels;
};

// Decodes the page of AData (AGlobals may be empty). AImageWidth and AImageHeight are the
// size of the image XObject (0: not known): a larger page is cut to it before anything is
// allocated (regions beyond it are clipped), and a page of open height never grows past it.
// Raises EpdfJbig2Error.
TpdfJbig2Image PdfDecodeJbig2(const QByteArray& AData, const QByteArray& AGlobals, int32_t AImageWidth = 0,
                              int32_t AImageHeight = 0);

// The same without raising for bad data: false and an empty AImage when the data is refused.
// Only memory exhaustion and internal faults leave it as exceptions.
bool PdfTryDecodeJbig2(const QByteArray& AData, const QByteArray& AGlobals, TpdfJbig2Image& AImage,
                       int32_t AImageWidth = 0, int32_t AImageHeight = 0);

// Packs an image as PDF bi-level samples: rows of (Width + 7) div 8 bytes, the first pixel in
// the most significant bit, 0 for black, the bits after the last column 1.
QByteArray PdfJbig2ToBits(const TpdfJbig2Image& AImage);
