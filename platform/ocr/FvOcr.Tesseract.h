#pragma once
// Tesseract on raw pixels: the text recogniser of the platform. It knows nothing of documents;
// the PDF OCR driver (pdf/ocr) renders pages and hands their pixels here. Language tags are
// BCP 47 ("de", "en-US"); Tesseract's own codes ("deu", "eng") stay inside this unit.
//
// Errors: FvOcrRecognizePixels raises Exception with the German messages of the unit; the
// queries never raise.
// Threads: any thread; each recognition makes its own engine. The list of installed languages
// is looked up once per process under a lock.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Longer image side the recogniser is given; larger rasters are scaled down to it.
inline constexpr int32_t kFvOcrMaxImageDimension = 10000;
// How long one recognition may take before it is cancelled.
inline constexpr int32_t kFvOcrTimeoutMs = 120000;

// One recognised word, in pixels of the analysed image.
struct TFvOcrWord {
  QString Text;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

struct TFvOcrWords {
  int32_t Width = 0;  // the size of the image actually analysed
  int32_t Height = 0;
  std::vector<TFvOcrWord> Words;
};

bool FvOcrAvailable();
// The BCP 47 tags of the installed recognition languages, in Tesseract's order.
QStringList FvOcrLanguages();
QString FvOcrEngineName();

// Tesseract's code of a BCP 47 tag ("de-AT" → "deu", "zh-Hant" → "chi_tra"); empty when unknown.
QString FvOcrTesseractCode(const QString& ATag);
// The BCP 47 tag of a Tesseract code; the code itself when it has no tag.
QString FvOcrLanguageTag(const QString& ACode);
// The size an image is recognised at: AWidth x AHeight, shrunk so that its longer side is at
// most AMax (0: no limit), truncated towards zero.
void FvOcrFitSize(int32_t AWidth, int32_t AHeight, int32_t AMax, int32_t& ATargetWidth, int32_t& ATargetHeight);

// The words of an image of AWidth x AHeight pixels, 4 bytes each (colour channels first, the
// fourth ignored), rows from the top, in ALanguage (else the first installed of the user's
// languages). Larger images are shrunk to AMaxDimension; after ATimeoutMs the engine stops.
// ADpi is the image's resolution (0: unknown, the engine estimates it).
TFvOcrWords FvOcrRecognizePixels(const QByteArray& APixels, int32_t AWidth, int32_t AHeight, const QString& ALanguage,
                                 int32_t ATimeoutMs = kFvOcrTimeoutMs, int32_t AMaxDimension = kFvOcrMaxImageDimension,
                                 int32_t ADpi = 0);
