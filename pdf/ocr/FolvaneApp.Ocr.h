#pragma once
// The platform text recogniser (Tesseract, platform/ocr) behind the OCR driver: it supplies the
// driver's two callbacks, a page raster bound to a document and the recogniser. The language
// queries of the platform unit come with this header.
//
// Ownership: the raster function borrows its document, which must outlive it.
// Errors: the recogniser raises Exception with the platform unit's German messages; rendering
// errors pass out of the raster function unchanged.
// Threads: callbacks run on the driver's thread; each recognition makes its own engine.

#include "pdf/write/Folvane.Ocr.h"
#include "platform/ocr/FvOcr.Tesseract.h"

#include <cstdint>

class TpdfDocument;

TpdfOcrRaster FvOcrRaster(TpdfDocument& ADocument);
// The recogniser; ATimeoutMs and AMaxDimension are the platform unit's limits (tests lower them);
// ADpi the resolution of the images it is given (0: unknown).
TpdfOcrRecognizer FvOcrEngine(int32_t ATimeoutMs = kFvOcrTimeoutMs, int32_t AMaxDimension = kFvOcrMaxImageDimension,
                              int32_t ADpi = 0);
