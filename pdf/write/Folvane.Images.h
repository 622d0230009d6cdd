#pragma once
// Images for new content: the header of a JPEG file (embedded unchanged with DCTDecode), PNG
// files decoded to 8-bit samples, image XObjects made from either, and PNG encoding of pixels.
//
// Ownership: TpdfImage is a value; its byte arrays are implicitly shared. PdfAddImageXObject
// adds new objects to the document, which owns them.
// Errors: the two readers return false for data they cannot use; PdfDecodePng raises EpdfError
// for an image larger than kPdfMaxPngPixels. PdfLoadImage raises EpdfError "Bildformat nicht
// unterstützt (JPEG oder PNG erwartet)." when neither reader accepts the data.
// Threads: no state is kept; any thread may call with its own document.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>

#include <cstdint>

class TpdfDocument;

enum TpdfImageKind : uint8_t { ikRaw, ikJpeg };

struct TpdfImage {
  TpdfImageKind Kind = ikRaw;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;        // 1 gray or palette index, 3 RGB, 4 CMYK (JPEG only)
  int32_t BitsPerComponent = 0;  // 8 for decoded PNG; the frame's precision for JPEG
  QByteArray Data;               // ikRaw: samples, top row first; ikJpeg: the whole file
  QByteArray Palette;            // RGB triples of a palette image
  QByteArray Alpha;              // one opacity byte per pixel (255 opaque); empty when opaque
  bool AdobeInverted = false;    // the JPEG file has an Adobe APP14 segment
};

// Largest PNG accepted, in pixels: the decoded samples and alpha stay below the ceiling of
// decoded data.
inline constexpr int64_t kPdfMaxPngPixels = int64_t(64) * 1024 * 1024;

bool PdfIsJpeg(const QByteArray& AData);
bool PdfIsPng(const QByteArray& AData);
// Reads the frame header of a JPEG file into an ikJpeg image (Data = the whole file).
bool PdfReadJpegImage(const QByteArray& AData, TpdfImage& AImage);
// Decodes a PNG file (all colour types, depths 1 to 16, Adam7) into an ikRaw image.
bool PdfDecodePng(const QByteArray& AData, TpdfImage& AImage);
// JPEG, else PNG; raises EpdfError when neither fits.
TpdfImage PdfLoadImage(const QByteArray& AData);
// Adds the image (and its soft mask) as new objects; returns the image's object number.
int32_t PdfAddImageXObject(TpdfDocument& ADocument, const TpdfImage& AImage);
// A PNG file of 8-bit RGBA pixels through the page-image writer (grey or RGB when all are
// opaque); pHYs only when ADpi > 0. Empty for a size below 1.
QByteArray PdfEncodePng(int32_t AWidth, int32_t AHeight, const QByteArray& APixels, double ADpi);
