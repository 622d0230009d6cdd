#pragma once
// Image decoding for rendering: an image XObject or inline image becomes an 8-bit RGBA
// TpdfBitmap. The stream's filters run first, then the codec (JPEG, CCITT fax, JPEG 2000,
// JBIG2), the samples of 1 to 16 bits go through the Decode array and the colour space, and
// the masks are applied: image-mask stencil, explicit mask, colour key, soft mask and the
// alpha channel of a JPEG 2000 image.
//
// Ownership: results are values; borrowed documents, streams and dictionaries are only read.
// Errors: damaged codec data never raises (it gives the grey placeholder); errors of the
// stream filters and of colour-space loading pass to the caller.
// Threads: every routine may run on several threads at once; the only shared state is the
// JPEG hook, set once at start-up.

#include "pdf/render/Folvane.Device.h"

#include <QByteArray>

#include <cstdint>

class TpdfColorSpace;
class TpdfDict;
class TpdfDocument;
class TpdfObject;
class TpdfStream;

// An image with more pixels than this is not decoded at its own size: PdfImageToBitmap gives
// the placeholder, PdfImageToBitmapReduced averages it in square cells until it fits.
inline constexpr int64_t kPdfImageMaxPixels = 120000000;
// Past this even the reduced decoding refuses (the work grows with the pixels read).
inline constexpr int64_t kPdfImageMaxReducedPixels = 16 * kPdfImageMaxPixels;

// Decodes complete encoded image data (JPEG at least) into an RGBA bitmap of the image's own
// size; false when it cannot. Installed at start-up by the page-image unit.
using TpdfJpegHookFunc = bool (*)(const QByteArray& AData, TpdfBitmap& ABitmap);
void PdfSetJpegHook(TpdfJpegHookFunc AHook);
TpdfJpegHookFunc PdfJpegHook();

// What the filters and the codec made of an image stream.
struct TpdfImageData {
  QByteArray Samples;      // the image samples after all filters and the codec
  TpdfBitmap Bitmap;       // set only when IsBitmap
  bool IsBitmap = false;   // came out as an RGBA bitmap instead of samples
  bool Failed = false;     // the codec could not decode the data
  bool OneBit = false;     // one bit per pixel whatever BitsPerComponent says (fax, JBIG2)
  int32_t Components = 0;  // 8-bit components a JPEG or JPEG 2000 codec delivered, else 0
  QByteArray JpxAlpha;     // the alpha plane of a JPEG 2000 image, one byte a pixel, or empty
};

// Runs the filters and the codec of AImage for an image of AWidth x AHeight. AAllowBitmap lets
// the platform JPEG decoder hand back its bitmap unchanged.
TpdfImageData PdfDecodeImageData(TpdfDocument* ADocument, TpdfStream* AImage, int32_t AWidth, int32_t AHeight,
                                 bool AAllowBitmap);

// The image as a bitmap with Id 0: empty for a missing size, the placeholder for an image
// over the pixel limit or one that cannot be decoded. AResources looks up named colour spaces
// (may be nullptr).
TpdfBitmap PdfImageToBitmap(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources);
// The same for drawing: an image over the pixel limit (a large page scanned at a high
// resolution) is decoded a band of rows at a time and averaged in k x k cells, so it is drawn
// with memory bounded by the limit instead of becoming the placeholder. Callers that write the
// pixels back into a file keep PdfImageToBitmap, which never lowers the resolution.
TpdfBitmap PdfImageToBitmapReduced(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources);

// The same for drawing at a mip level of the device (ALevelX, ALevelY halvings, as
// TpdfDevice::ImageLevels counts them): an opaque JPEG image (DCT, no mask, soft mask or
// colour key) is decoded a band of rows at a time and halved on the way, so that neither its
// samples nor its full-size bitmap are ever whole in memory. The result has the size of that
// level and FullWidth/FullHeight and LevelX/LevelY set. A CMYK image has the pixels the
// device's own halving of the full-size bitmap gives; a grey or colour one is averaged in the
// decoder before its conversion, which differs from that by a level or two at most. Any other
// image, and data the band decoder refuses, come as PdfImageToBitmapReduced gives them
// (levels 0).
TpdfBitmap PdfImageToBitmapHalved(TpdfDocument* ADocument, TpdfStream* AImage, TpdfDict* AResources, int ALevelX,
                                  int ALevelY);

// One step of a mip chain over a row pair: 2 x 2 box averages (rounded, each byte lane
// apart) of ASrcWidth pixels of the rows ARow0 and ARow1 (the same row when the height is
// not halved) into AOut; with AHalveX the width halves (at least 1 pixel remains), else only
// the rows are averaged. Works on any four-byte pixel layout.
void PdfHalveRow(const uint32_t* ARow0, const uint32_t* ARow1, int32_t ASrcWidth, bool AHalveX, uint32_t* AOut);

// One row of RGBA pixels (not premultiplied) as premultiplied ARGB32 words
// (QImage::Format_ARGB32_Premultiplied), each colour rounded to the nearest. AOut may be the
// row itself: the row is then converted in place.
void PdfPremultiplyRow(const uint8_t* ARgba, uint32_t* AOut, int32_t AWidth);
// Converts a colour bitmap's pixels in place to premultiplied ARGB32 words and marks it
// Premultiplied; a stencil, an empty bitmap and one already converted stay as they are.
// Pixels shared with another bitmap are copied first, so the other keeps its RGBA bytes.
void PdfPremultiplyBitmap(TpdfBitmap& ABitmap);

// One byte a pixel, rows top to bottom, for masks: with AMask the coverage of an image mask
// (255 painted), else the first component scaled to 0..255. Empty when the size is not
// positive or over the pixel limit; 255 everywhere when the data cannot be decoded.
QByteArray PdfDecodeImageSamples(TpdfDocument* ADocument, TpdfStream* AImage, int32_t& AWidth, int32_t& AHeight,
                                 bool AMask);

// Fills ABitmap (AWidth x AHeight, opaque) from samples of ABits per component in ASpace.
// ADecode is the image's Decode array (may be nullptr). With ARaw non-null the raw sample
// values before decoding are kept there, ASpace's component count per pixel.
void PdfSamplesToRgba(TpdfBitmap& ABitmap, int32_t AWidth, int32_t AHeight, const QByteArray& ASamples,
                      int32_t ABits, const TpdfColorSpace& ASpace, const TpdfObject* ADecode,
                      std::vector<uint16_t>* ARaw);

// Multiplies the alpha of every pixel by the plane value at the matching place of a plane of
// AMaskWidth x AMaskHeight bytes (nearest neighbour when the sizes differ); with AInvert by
// 255 minus it. Nothing when the plane is too small for its size.
void PdfApplyAlphaPlane(TpdfBitmap& ABitmap, const QByteArray& APlane, int32_t AMaskWidth, int32_t AMaskHeight,
                        bool AInvert);

// The grey 200 placeholder of an image that failed, each side clamped to 1..64.
TpdfBitmap PdfPlaceholderBitmap(int64_t AWidth, int64_t AHeight);

// The entry under AKey, or when absent under the inline-image abbreviation AShortKey.
TpdfObject* PdfDictEntry(TpdfDict* ADict, QAnyStringView AKey, QAnyStringView AShortKey);
