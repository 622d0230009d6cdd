#pragma once
// Page rendering for the page view away from the UI thread. The worker thread opens its own
// copy of the document (a document is used by one thread at a time, and the UI thread keeps
// using its own), renders one requested page at a time and hands each image to a callback.
// Superseded work is dropped: a new source or Abort raises an atomic flag that the worker
// checks between pages, and a result rendered for an abandoned request is never delivered.
//
// Ownership: the worker owns its thread, its document copy and its renderer. Errors: nothing
// escapes the thread; a page that cannot be opened or rendered gives a null image.
// Threads: every method is for the owning (UI) thread; the callback runs on the worker thread
// and must queue its result to the UI thread itself.

#include "app/document/FolvaneApp.Document.h"
#include "pdf/core/Folvane.Document.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TfvDocument;
struct TpdfRenderOptions;

// The page as its separated inks would print it: each ink of the document rendered as a plate
// (overprint simulated as the document says), the visible ones multiplied over white paper, and
// every pixel whose total coverage passes the document's ink limit marked green. A null image
// when a plate cannot be read. Raises what rendering raises. Renders on the calling thread (plate
// mode is per thread), with the document used by that thread only.
QImage FvRenderOutputPreview(TfvDocument& ADocument, int32_t APage, const TpdfRenderOptions& AOptions);

struct TfvRenderRequest {
  int32_t Page = -1;
  double Scale = 1;       // pixels per point, display scale included
  int32_t Rotation = 0;   // view rotation
  int32_t Version = -1;   // document version the request belongs to
};

struct TfvRenderResult {
  TfvRenderRequest Request;
  QImage Image;  // null when the page could not be rendered
};

// Opens the worker's own copy of a document; runs on the worker thread.
using TfvDocumentOpener = std::function<std::unique_ptr<TpdfDocument>()>;

// An opener over the document's current bytes: its file bytes while it is unedited, else a
// full save of it. Raises what saving raises. UI thread (it reads the document).
TfvDocumentOpener FvDocumentOpener(TfvDocument& ADocument);

class TfvPageRenderWorker {
public:
  using TDone = std::function<void(TfvRenderResult)>;

  explicit TfvPageRenderWorker(TDone ADone);
  // Aborts and waits for the page being rendered.
  ~TfvPageRenderWorker();
  TfvPageRenderWorker(const TfvPageRenderWorker&) = delete;
  TfvPageRenderWorker& operator=(const TfvPageRenderWorker&) = delete;

  // The document that requests of AVersion render from, with the layers its view shows; drops
  // pending work.
  void SetSource(int32_t AVersion, TfvDocumentOpener AOpener, TfvLayerView ALayers = {});
  // Replaces any request not yet started.
  void Request(const TfvRenderRequest& ARequest);
  // Drops the pending request and abandons the running one.
  void Abort();
  // A request is pending or being rendered.
  bool Busy() const;
  // Bytes of decoded images the worker's renderer keeps (0: the renderer's default); takes
  // effect with the next source.
  void SetImageCacheLimit(int64_t ABytes) { FImageLimit = ABytes; }

private:
  void Run();

  TDone FDone;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TfvRenderRequest> FPending;
  bool FRunning = false;
  bool FStop = false;
  int32_t FSourceVersion = -1;
  TfvDocumentOpener FOpener;   // the next source, taken by the worker
  TfvLayerView FLayers;        // the layers the next source shows
  std::atomic<int64_t> FImageLimit{0};
  std::atomic<uint64_t> FGeneration{0};  // raised by every abort; results of older ones are dropped
  std::thread FThread;
};
