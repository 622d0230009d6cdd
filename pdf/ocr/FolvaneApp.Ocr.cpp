// Tesseract (platform/ocr) as the recogniser of the OCR driver, and the page raster it reads.
#include "pdf/ocr/FolvaneApp.Ocr.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"

TpdfOcrRaster FvOcrRaster(TpdfDocument& ADocument)
{
  TpdfDocument* document = &ADocument;
  return [document](int32_t APage, double ADpi, int32_t& AWidth, int32_t& AHeight) {
    PdfSkiaInstall();
    // A renderer of its own: the user's layer choices in the view do not apply.
    TpdfRenderer renderer(document);
    TpdfRenderOptions options = TpdfRenderOptions::Default();
    options.Scale = ADpi / 72;
    options.Annotations = false;
    const QImage image = PdfSkiaRenderPage(renderer, APage, options);
    AWidth = image.width();
    AHeight = image.height();
    return PdfSkiaImagePixels(image);
  };
}

TpdfOcrRecognizer FvOcrEngine(int32_t ATimeoutMs, int32_t AMaxDimension, int32_t ADpi)
{
  return [ATimeoutMs, AMaxDimension, ADpi](const QByteArray& APixels, int32_t AWidth, int32_t AHeight,
                                           const QString& ALanguage) {
    const TFvOcrWords words = FvOcrRecognizePixels(APixels, AWidth, AHeight, ALanguage, ATimeoutMs, AMaxDimension, ADpi);
    TpdfOcrResult result;
    result.Width = words.Width;
    result.Height = words.Height;
    result.Words.reserve(words.Words.size());
    for (const TFvOcrWord& w : words.Words) {
      TpdfOcrWord word;
      word.Text = w.Text;
      word.Left = w.Left;
      word.Top = w.Top;
      word.Right = w.Right;
      word.Bottom = w.Bottom;
      result.Words.push_back(std::move(word));
    }
    return result;
  };
}
