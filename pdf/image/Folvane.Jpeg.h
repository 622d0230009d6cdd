#pragma once
// JPEG (ITU-T T.81) decoding and encoding.
//
// The decoder reads baseline, extended sequential and progressive Huffman-coded frames with
// 8-bit samples and returns interleaved 8-bit samples: YCbCr converted to RGB and YCCK to CMYK
// where the colour-transform rules ask for it, other data as decoded. It never returns a
// partial image: refused data raises EJpeg (an EpdfError), or gives false and an empty image
// from the Try form. Damaged entropy-coded data is not refused; missing parts decode from zero
// bits. Frames larger than kPdfJpegMaxSamples samples are refused.
//
// PdfTryDecodeJpegRows hands the same samples to a row sink band by band instead (or, when
// the sink asks, with chroma interpolated as djpeg does by default): a sequential frame in one
// scan is then decoded with the memory of a few rows, a progressive one with its coefficients
// but without the whole image. Folvane.Jpeg.Rows.h has the sink, and a form that reads the
// data piece by piece.
//
// The encoder writes baseline JFIF files (4:2:0 colour or grey) with the tables of T.81
// Annex K scaled by the quality; equal input gives identical bytes.
//
// Every function may be called from any thread; they share only read-only tables. Apart from
// PdfDecodeJpeg none raises for bad data (only std::bad_alloc can leave them).

#include "pdf/core/Folvane.Objects.h"
#include "pdf/image/Folvane.Jpeg.Rows.h"

#include <QByteArray>

#include <cstdint>

// The decoder's error; PdfTryDecodeJpeg and PdfJpegInfo turn it into a false result.
FV_DECLARE_EXCEPTION(EJpeg, EpdfError);

// A decoded image: Samples holds Width × Height × Components bytes, pixel by pixel, left to
// right and top to bottom, the components of a pixel next to each other.
struct TpdfJpegImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;
  QByteArray Samples;
};

// Decodes JPEG data. AColorTransform is the PDF ColorTransform value (0 or 1), or -1 when not
// given (then an Adobe segment or the component ids decide). Raises EJpeg when the data is
// refused.
TpdfJpegImage PdfDecodeJpeg(const QByteArray& AData, int32_t AColorTransform = -1);
// The same without raising for bad data: false, with an empty AImage, when it is refused.
bool PdfTryDecodeJpeg(const QByteArray& AData, TpdfJpegImage& AImage, int32_t AColorTransform = -1);

// Decodes JPEG data into ASink. True when every row was delivered and the data is accepted;
// false when the sink stopped or the data is refused, which can also happen after some or all
// rows went out (a damaged segment behind the image): then the caller discards what it got.
bool PdfTryDecodeJpegRows(const QByteArray& AData, const TpdfJpegRowSink& ASink, int32_t AColorTransform = -1);

// Size and component count from the first frame header; false (all three 0) when there is no
// usable frame header.
bool PdfJpegInfo(const QByteArray& AData, int32_t& AWidth, int32_t& AHeight, int32_t& AComponents);

// Encodes 8-bit pixels (AComponents bytes each, row by row) as a baseline JPEG file:
// AComponents >= 3 codes the first three bytes as red, green and blue, 1 or 2 codes the first
// byte as grey. AQuality is clamped to 1..100. An empty result when the arguments do not
// describe an image (sizes outside 1..65535, no components, too few pixel bytes).
QByteArray PdfEncodeJpeg(const QByteArray& APixels, int32_t AWidth, int32_t AHeight, int32_t AComponents,
                         int32_t AQuality);
