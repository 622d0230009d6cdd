#pragma once
// The platform text recogniser behind the OCR driver: Tesseract. It supplies the driver's two
// callbacks (a page raster bound to a document, and the recogniser) and small queries (is a
// recognition language installed, which ones, what is the engine called). Language tags are
// BCP 47 ("de", "en-US"); Tesseract's own codes ("deu", "eng") stay inside this unit.
//
// Ownership: the raster function borrows its document, which must outlive it.
// Errors: the recogniser raises Exception with the German messages below; rendering errors pass
// out of the raster function unchanged. The queries never raise.
// Threads: callbacks run on the driver's thread; each recognition makes its own engine. The
// list of installed languages is looked up once per process under a lock.

#include "pdf/write/Folvane.Ocr.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TpdfDocument;

// Longer image side the recogniser is given; larger rasters are scaled down to it.
inline constexpr int32_t kFvOcrMaxImageDimension = 10000;
// How long one recognition may take before it is cancelled.
inline constexpr int32_t kFvOcrTimeoutMs = 120000;

bool FvOcrAvailable();
// The BCP 47 tags of the installed recognition languages, in Tesseract's order.
QStringList FvOcrLanguages();
QString FvOcrEngineName();
TpdfOcrRaster FvOcrRaster(TpdfDocument& ADocument);
// The recogniser; ATimeoutMs and AMaxDimension are the limits above (tests lower them).
TpdfOcrRecognizer FvOcrEngine(int32_t ATimeoutMs = kFvOcrTimeoutMs, int32_t AMaxDimension = kFvOcrMaxImageDimension);

// Tesseract's code of a BCP 47 tag ("de-AT" → "deu", "zh-Hant" → "chi_tra"); empty when unknown.
QString FvOcrTesseractCode(const QString& ATag);
// The BCP 47 tag of a Tesseract code; the code itself when it has no tag.
QString FvOcrLanguageTag(const QString& ACode);
// The size an image is recognised at: AWidth x AHeight, shrunk so that its longer side is at
// most AMax (0: no limit), truncated towards zero.
void FvOcrFitSize(int32_t AWidth, int32_t AHeight, int32_t AMax, int32_t& ATargetWidth, int32_t& ATargetHeight);
