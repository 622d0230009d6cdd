/*
 * Turns document pages into images in two ways: a worker thread draws ordinary pages from its own
 * copy of the document, and a direct call draws ink plates on the caller's thread.
 * FvDocumentOpener packs the document into a function that the worker runs later to build its
 * copy. SetSource, Request and Abort leave their orders in fields under FLock, and Run picks them
 * up there. The version number ties a request to its source, while FGeneration tells Run that work
 * it has already taken is no longer wanted.
 */
#include "app/document/FolvaneApp.PageRender.h"

#include "app/document/FolvaneApp.Document.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/prepress/Folvane.Inks.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QScopeGuard>

TfvDocumentOpener FvDocumentOpener(TfvDocument& ADocument)
{
  TpdfDocument* pdf = ADocument.Pdf();
  // With no document the opener is still callable and gives null, so Run adopts the new version
  // and answers its requests with null images.
  if (!pdf) return [] { return std::unique_ptr<TpdfDocument>(); };
  const QByteArray bytes =
      pdf->EditCount() == 0 && !pdf->OriginalData().isEmpty() ? pdf->OriginalData() : pdf->SaveToBytes();
  const QString password = ADocument.Password();
  // A copy finds single pages through the tree's counts; where this document found the tree
  // damaged, the copy walks it too, so that both number the pages alike.
  const bool walk = pdf->PageListBuilt() && pdf->PageTreeDamaged();
  // The captures are values, so the function reads nothing of ADocument when it runs on the worker
  // thread.
  return [bytes, password, walk] {
    std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(bytes, password);
    if (walk) doc->PageCount();
    return doc;
  };
}

TfvPageRenderWorker::TfvPageRenderWorker(TDone ADone) : FDone(std::move(ADone))
{
  PdfSkiaInstall();
  // Run uses the lock and the fields at once, so the thread starts in the body, after every member
  // has been initialised.
  FThread = std::thread([this] { Run(); });
}

TfvPageRenderWorker::~TfvPageRenderWorker()
{
  {
    std::scoped_lock lock(FLock);
    FStop = true;
    FPending.reset();
    ++FGeneration;
  }
  FWake.notify_all();
  // FLock must be free by now: Run takes it to see FStop, and a join while holding it would hang.
  FThread.join();
}

void TfvPageRenderWorker::SetSource(int32_t AVersion, TfvDocumentOpener AOpener, TfvLayerView ALayers)
{
  {
    std::scoped_lock lock(FLock);
    FPending.reset();
    // Opener, layers and version change under one lock, so Run sees them as a set. Nothing is
    // opened yet: Run waits for a request, and of two sources set before it wakes for one, just
    // the second is opened.
    FOpener = std::move(AOpener);
    FLayers = std::move(ALayers);
    FSourceVersion = AVersion;
    ++FGeneration;
  }
  FWake.notify_all();
}

void TfvPageRenderWorker::Request(const TfvRenderRequest& ARequest)
{
  {
    std::scoped_lock lock(FLock);
    // Pages 3, 4 and 5 requested during one render leave only 5 waiting. FGeneration is not
    // raised, so the page being rendered is still delivered.
    FPending = ARequest;
  }
  FWake.notify_all();
}

void TfvPageRenderWorker::Abort()
{
  std::scoped_lock lock(FLock);
  FPending.reset();
  // The render in progress runs to its end; Run then finds the generation changed and drops the
  // image.
  ++FGeneration;
}

bool TfvPageRenderWorker::Busy() const
{
  std::scoped_lock lock(FLock);
  return FPending.has_value() || FRunning;
}

void TfvPageRenderWorker::Run()
{
  std::unique_ptr<TpdfDocument> doc;
  std::unique_ptr<TpdfRenderer> renderer;
  int32_t docVersion = -1;
  for (;;) {
    TfvRenderRequest request;
    TfvDocumentOpener opener;
    TfvLayerView layers;
    int32_t sourceVersion = -1;
    uint64_t generation = 0;
    {
      std::unique_lock lock(FLock);
      FRunning = false;
      FWake.wait(lock, [this] { return FStop || FPending.has_value(); });
      if (FStop) return;
      request = *FPending;
      FPending.reset();
      // Set under the same lock that clears FPending, so Busy has no gap in which a taken request
      // looks finished.
      FRunning = true;
      generation = FGeneration;
      sourceVersion = FSourceVersion;
      if (FOpener) {
        opener = std::exchange(FOpener, {});
        layers = std::exchange(FLayers, {});
      }
    }
    if (opener) {
      // The renderer holds a plain pointer to the document, so it goes first.
      renderer.reset();
      doc.reset();
      docVersion = -1;
      try {
        doc = opener();
        if (doc) {
          renderer = std::make_unique<TpdfRenderer>(doc.get());
          FvApplyLayerView(*renderer, *doc, layers);
          renderer->SetImageDecoder(&PdfImageToBitmapReduced, &PdfImageToBitmapHalved);
          if (const int64_t limit = FImageLimit; limit > 0) renderer->SetImageCacheLimit(limit);
        }
      } catch (const std::exception&) {
        // A copy that cannot be opened renders nothing; the view shows white sheets.
        renderer.reset();
        doc.reset();
      }
      // Set after a failed opening too, so that requests of this version reach FDone with a null
      // image instead of being passed over.
      docVersion = sourceVersion;
    }
    TfvRenderResult result{request, QImage()};
    // Opening a copy can take long, so the generation is compared again before drawing. With
    // version 5 held, a request of version 4 ends without a callback.
    if (renderer && request.Version == docVersion && FGeneration == generation) {
      try {
        TpdfRenderOptions options = TpdfRenderOptions::Default();
        options.Scale = request.Scale;
        options.Rotation = request.Rotation;
        result.Image = PdfSkiaRenderPage(*renderer, request.Page, options);
      } catch (const std::exception&) {
        result.Image = QImage();
      }
    } else if (request.Version != docVersion) {
      continue;  // a request for a document this worker does not hold
    }
    if (FGeneration != generation) continue;
    // Called without FLock, so the callback may use methods that take it. Busy still gives true
    // until the loop comes round.
    FDone(std::move(result));
  }
}

QImage FvRenderOutputPreview(TfvDocument& ADocument, int32_t APage, const TpdfRenderOptions& AOptions)
{
  TpdfDocument* pdf = ADocument.Pdf();
  if (!pdf) return {};
  PdfSkiaInstall();
  TpdfRenderer renderer(pdf);
  FvApplyLayerView(renderer, *pdf, ADocument.LayerView());
  renderer.SetImageDecoder(&PdfImageToBitmapReduced);
  std::vector<TpdfInk> inks = PdfCollectInks(*pdf);
  if (inks.size() > size_t(kPdfInkMaxPlates)) inks.resize(size_t(kPdfInkMaxPlates));
  std::vector<QByteArray> plates;
  std::vector<TpdfInk> shown;
  std::vector<uint32_t> total;
  int32_t width = 0;
  int32_t height = 0;
  for (const TpdfInk& ink : inks) {
    QImage image;
    {
      PdfSetPlateOverprint(ADocument.Overprint());
      PdfBeginPlate(ink.Name, false, nullptr);
      // Ends plate mode when rendering throws as well, so that later drawing on this thread is not
      // taken for a plate.
      const auto restore = qScopeGuard([] {
        PdfSetPlateOverprint(true);
        PdfEndPlate();
      });
      image = PdfSkiaRenderPage(renderer, APage, AOptions);
    }
    const QByteArray pixels = PdfSkiaImagePixels(image);
    if (pixels.isEmpty()) return {};
    if (total.empty()) {
      width = image.width();
      height = image.height();
      total.assign(size_t(width) * size_t(height), 0);
    }
    const qsizetype count = std::min<qsizetype>(qsizetype(total.size()), pixels.size() / 4);
    QByteArray plate(qsizetype(total.size()), '\0');
    for (qsizetype i = 0; i < count; ++i) {
      // A plate is read from the first byte of each pixel, inverted: 255 is no ink, 55 gives a
      // coverage of 200.
      const uint8_t coverage = uint8_t(255 - uint8_t(pixels[i * 4]));
      plate[i] = char(coverage);
      // Summed before the visibility test, so hidden inks count towards the limit too.
      total[size_t(i)] += coverage;
    }
    if (ADocument.InkVisible(ink.Name)) {
      plates.push_back(std::move(plate));
      shown.push_back(ink);
    }
  }
  if (total.empty()) return {};
  QByteArray rgba = PdfSimulateInks(plates, shown, width, height);
  if (ADocument.InkLimit() > 0) {
    // Coverage is summed in steps of 255 per full ink: a limit of 300 percent becomes 765, and a
    // pixel at exactly 765 stays unmarked.
    const double limit = FvRoundHalfEven(ADocument.InkLimit() * 255 / 100);
    auto* o = reinterpret_cast<uint8_t*>(rgba.data());
    for (size_t i = 0; i < total.size(); ++i)
      if (total[i] > limit) {
        o[i * 4] = 0;
        o[i * 4 + 1] = 220;
        o[i * 4 + 2] = 90;
      }
  }
  QImage result(width, height, QImage::Format_RGBA8888);
  for (int32_t y = 0; y < height; ++y)
    memcpy(result.scanLine(y), rgba.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
  return result;
}
