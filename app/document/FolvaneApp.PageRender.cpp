#include "app/document/FolvaneApp.PageRender.h"

#include "app/document/FolvaneApp.Document.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"

TfvDocumentOpener FvDocumentOpener(TfvDocument& ADocument)
{
  TpdfDocument* pdf = ADocument.Pdf();
  if (!pdf) return [] { return std::unique_ptr<TpdfDocument>(); };
  const QByteArray bytes =
      pdf->EditCount() == 0 && !pdf->OriginalData().isEmpty() ? pdf->OriginalData() : pdf->SaveToBytes();
  const QString password = ADocument.Password();
  return [bytes, password] { return TpdfDocument::LoadFromBytes(bytes, password); };
}

TfvPageRenderWorker::TfvPageRenderWorker(TDone ADone) : FDone(std::move(ADone))
{
  PdfSkiaInstall();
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
  FThread.join();
}

void TfvPageRenderWorker::SetSource(int32_t AVersion, TfvDocumentOpener AOpener)
{
  {
    std::scoped_lock lock(FLock);
    FPending.reset();
    FOpener = std::move(AOpener);
    FSourceVersion = AVersion;
    ++FGeneration;
  }
  FWake.notify_all();
}

void TfvPageRenderWorker::Request(const TfvRenderRequest& ARequest)
{
  {
    std::scoped_lock lock(FLock);
    FPending = ARequest;
  }
  FWake.notify_all();
}

void TfvPageRenderWorker::Abort()
{
  std::scoped_lock lock(FLock);
  FPending.reset();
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
    int32_t sourceVersion = -1;
    uint64_t generation = 0;
    {
      std::unique_lock lock(FLock);
      FRunning = false;
      FWake.wait(lock, [this] { return FStop || FPending.has_value(); });
      if (FStop) return;
      request = *FPending;
      FPending.reset();
      FRunning = true;
      generation = FGeneration;
      sourceVersion = FSourceVersion;
      if (FOpener) opener = std::exchange(FOpener, {});
    }
    if (opener) {
      renderer.reset();
      doc.reset();
      docVersion = -1;
      try {
        doc = opener();
        if (doc) {
          renderer = std::make_unique<TpdfRenderer>(doc.get());
          renderer->SetImageDecoder(&PdfImageToBitmap);
        }
      } catch (const std::exception&) {
        // A copy that cannot be opened renders nothing; the view shows white sheets.
        renderer.reset();
        doc.reset();
      }
      docVersion = sourceVersion;
    }
    TfvRenderResult result{request, QImage()};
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
    FDone(std::move(result));
  }
}
