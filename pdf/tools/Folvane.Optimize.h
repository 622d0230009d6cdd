#pragma once
// Size optimisation: downsampling and recompressing images as JPEG, pruning unused page
// resources, thumbnails and private application data, optional metadata removal, merging
// identical streams, and saving compressed with object streams.
//
// Errors: images that cannot be decoded are left as they are; other errors (objects, the
// encoder, the save) reach the caller, with the document possibly changed in part.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TpdfOptimizeOptions {
  int32_t ImageDpi = 150;  // target resolution; 0 or less: no downsampling
  int32_t JpegQuality = 75;
  bool RecompressImages = true;
  bool Dedupe = true;
  bool RemoveUnusedResources = true;
  bool RemoveThumbnails = true;
  bool RemovePieceInfo = true;
  bool RemoveMetadata = false;  // never in files that claim a standard

  static TpdfOptimizeOptions Default() { return TpdfOptimizeOptions(); }
};

struct TpdfOptimizeReport {
  int32_t ImagesDownsampled = 0;
  int32_t ImagesRecompressed = 0;
  int32_t Duplicates = 0;
  int32_t ResourcesRemoved = 0;
  int64_t BytesBefore = 0;
  int64_t BytesAfter = 0;

  // One German line with the counters and, when BytesBefore is known, the sizes.
  QString Summary() const;
};

// Optimises ADocument in memory and returns the saved bytes.
QByteArray PdfOptimize(TpdfDocument& ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport);

// Whether the document claims PDF/A in its XMP.
bool PdfOptimizeIsPdfA(TpdfDocument& ADocument);
// Whether the document claims any standard (PDF/A, PDF/UA, PDF/X, PDF/E, PDF/VT) in its XMP or
// its document information.
bool PdfClaimsStandard(TpdfDocument& ADocument);

// Box filter on 4-byte pixels from AW x AH to AW2 x AH2.
QByteArray PdfResampleRgba(const QByteArray& APixels, int32_t AW, int32_t AH, int32_t AW2, int32_t AH2);
