#pragma once
// ---- The one limited image decoder of the program ----
// Decodes encoded raster image bytes (JPEG, PNG, GIF, WebP, BMP ... whatever Qt's image readers
// know) with the size read first: an image over the caller's pixel or side limit is decoded at a
// reduced size (the JPEG reader reduces while it decodes), and one whose reader can
// only decode at full size is refused when that full size is over the allocation cap, so a
// small file declaring a huge size never allocates it. Both the page renderer and the HTML
// viewer decode through it.
//
// Reentrant, any thread; raises nothing. The result is a plain QImage owned by the caller.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

struct TfvImageDecodeLimits {
  // More decoded pixels than this: decoded reduced (0: no limit of its own).
  int64_t MaxPixels = 0;
  // A longer side than this: decoded reduced to fit, keeping the aspect (0: none).
  int MaxSide = 0;
  // Reduce by a whole divisor 2..64 of both sides (the JPEG decoder's own steps) instead of
  // the exact fit; an image that needs more than 64 is refused.
  bool WholeFactors = false;
  // Reader quality 0..100 (-1: the reader's default).
  int Quality = -1;
  // The most pixels a reader that cannot reduce while decoding may allocate at full size; the
  // lower of this and Qt's allocation limit holds (0: Qt's limit alone).
  int64_t MaxFullPixels = 0;
};

struct TfvImageDecodeInfo {
  // The size the image declares (invalid when the reader could not tell it).
  QSize SourceSize;
  // The size decoded (equal to SourceSize when no reduction was needed).
  QSize DecodedSize;
  // The reader's format name ("png", "jpeg", "gif" ...).
  QByteArray Format;
  // The reader can give further frames (animations).
  bool Animated = false;
};

// False (and a null image) for empty bytes, an unknown or vector format (SVG), a declared size
// over the caps or a failed decode. AInfo, when given, is filled as far as the reader got.
bool FvDecodeImageLimited(const QByteArray& AData, const TfvImageDecodeLimits& ALimits, QImage& AImage,
                          TfvImageDecodeInfo* AInfo = nullptr);

// The reduced size FvDecodeImageLimited would decode ASource at (ASource when it fits); an
// invalid size when the limits refuse it.
QSize FvImageDecodeTargetSize(const QSize& ASource, const TfvImageDecodeLimits& ALimits);

// The pixel count the full-size cap allows for ALimits (Qt's allocation limit at 4 bytes a
// pixel, lowered to MaxFullPixels when that is set).
int64_t FvImageFullDecodeCap(const TfvImageDecodeLimits& ALimits);
