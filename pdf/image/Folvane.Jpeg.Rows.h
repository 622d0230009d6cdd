#pragma once
// JPEG decoding band by band, without Qt: the row sink, and a decoding that reads its data
// through a reader instead of holding all of it. These are fv_pdf_jpeg, which links nothing but
// the C++ library, so a program that only streams JPEG files needs no more; Folvane.Jpeg.h has
// the forms over QByteArray (whole images, the encoder) in fv_pdf_image.

#include <cstdint>
#include <functional>

// Largest frame the decoder accepts, in samples (width × height × components): the ceiling
// of a decoded stream, so an image never needs more than any other filter may produce.
inline constexpr int64_t kPdfJpegMaxSamples = int64_t(256) * 1024 * 1024;

// Receives a decoded image band by band, top to bottom. Both are called on the decoding
// thread; returning false stops the decoding.
struct TpdfJpegRowSink {
  // Once, before the first band (not at all for data refused before it).
  std::function<bool(int32_t AWidth, int32_t AHeight, int32_t AComponents)> Begin;
  // ARows rows from row ATop, ARowBytes apart (Width × Components bytes each, as in
  // TpdfJpegImage::Samples). The bytes are the decoder's and valid only during the call. A
  // band is an MCU row, in pieces of as many rows as fit in 16 KiB (at least one) where it
  // holds more.
  std::function<bool(int32_t ATop, int32_t ARows, const uint8_t* ASamples, int64_t ARowBytes)> Rows;
  // Chroma halved across and/or down is interpolated (3/4 of the nearer sample, 1/4 of the
  // next) as djpeg and the platform's libjpeg do by default, instead of replicated; the
  // bands then lag one row behind the MCU rows where the height is halved.
  bool SmoothChroma = false;
  // Halvings across and down (0 to 3 each) the rows may come with, for an image drawn smaller:
  // each sample is then the rounded mean of the 2^ShrinkX × 2^ShrinkY samples it stands for,
  // taken from the blocks before any upsampling, so that only the small image is ever
  // converted. They apply all or not at all: not where a component's sampling is finer than
  // a halved pixel, nor where the image has fewer rows or columns than one cell. Begin says
  // which by the size it gives: the frame's, or the frame's shifted right by the halvings.
  // Smoothed chroma is then not interpolated (its mean is nearly the same).
  int32_t ShrinkX = 0, ShrinkY = 0;
};

// Reads up to ALength bytes of the data from offset AOffset into ABuffer and returns how many
// it read (at least one); 0 or less on a read error. Called on the decoding thread, mostly
// with increasing offsets and 16 KiB at a time; a sequential frame's data is read twice (once
// to see that nothing behind its scan changes the image, then to decode it).
using TpdfJpegReader = std::function<int64_t(int64_t AOffset, uint8_t* ABuffer, int64_t ALength)>;

// Decodes the ASize bytes of data that ARead gives into ASink, as the QByteArray form in
// Folvane.Jpeg.h does (the same rows, the same answer), holding only a window of the data.
// False also when ARead fails for bytes the decoding needs (rows may have gone out before).
bool PdfTryDecodeJpegRows(const TpdfJpegReader& ARead, int64_t ASize, const TpdfJpegRowSink& ASink,
                          int32_t AColorTransform = -1);
