/*
 * Runs one request at a time on a worker thread and hands its outcome to the UI thread. A public
 * call ends in QueueRequest, which fills the single pending slot under FLock and wakes Execute;
 * ProcessRequest fetches, then posts the outcome to FReceiver, and DeliverResult raises the event.
 * FGeneration decides what still counts: it is compared during the fetch, after it, and once more
 * at delivery, because a cancel can fall between any two of these. Handlers are called with FLock
 * released, since they may call back into the controller.
 */
#include "html/viewer/browser/FvHtml.Viewer.NavigationController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QObject>

struct THtmlBrowserNavigationController::TOutcome {
  THtmlBrowserNavigationRequest Request;
  THtmlBrowserDocumentLoadResult LoadResult;
  // The plain page load leaves this default as it is, so its success takes the document branch in
  // DeliverResult.
  THtmlBrowserNavigationResourceKind Kind = hbnrkDocument;
  THtmlBrowserDownloadResult Download;
  int StatusCode = 0;
  bool Success = false;
  QString ErrorText;
};

void DeleteDownloadedFile(const THtmlBrowserDownloadResult& ADownload)
{
  const QString path = HtmlLoadTrim(ADownload.FullPath);
  if (!path.isEmpty() && QFile::exists(path)) QFile::remove(path);
}

THtmlBrowserNavigationController::THtmlBrowserNavigationController(THtmlBrowserSession* ASession)
    : FSession(ASession)
{
  // Thrown before the thread starts, so a failed construction leaves no worker to join.
  if (!ASession) throw EArgumentNilException(QStringLiteral("ASession"));
  FReceiver = std::make_unique<QObject>();
  // Started last: the worker uses the lock, the flags and FReceiver, which must exist by then.
  FWorker = std::thread([this] { Execute(); });
}

THtmlBrowserNavigationController::~THtmlBrowserNavigationController()
{
  OnCompleted = nullptr;
  OnFailed = nullptr;
  OnNoContent = nullptr;
  OnDownloadCompleted = nullptr;
  OnStateChanged = nullptr;
  {
    std::scoped_lock lock(FLock);
    FStopping = true;
    ++FGeneration;
    FHasPendingRequest = false;
    FBusy = false;
    FDownloadDispatchBusy = false;
    FTerminated = true;
    // Without this flag the notify would not end the wait in Execute, whose condition tests it,
    // and the join below would hang.
    FWakeSignalled = true;
  }
  FWake.notify_all();
  // The join comes before the queue is drained: until the worker has ended it may still post a
  // delivery, and that one's file would be left behind.
  if (FWorker.joinable()) FWorker.join();
  // Deliveries still queued now meet FStopping: they only delete the files they carried.
  QCoreApplication::sendPostedEvents(FReceiver.get(), QEvent::MetaCall);
  FReceiver.reset();
}

uint64_t THtmlBrowserNavigationController::CurrentGeneration() const
{
  std::scoped_lock lock(FLock);
  return FGeneration;
}

bool THtmlBrowserNavigationController::IsBusy() const
{
  std::scoped_lock lock(FLock);
  return FBusy;
}

bool THtmlBrowserNavigationController::IsDownloadDispatchBusy() const
{
  std::scoped_lock lock(FLock);
  return FDownloadDispatchBusy;
}

void THtmlBrowserNavigationController::StateChanged()
{
  if (OnStateChanged) OnStateChanged(this);
}

uint64_t THtmlBrowserNavigationController::Navigate(const QString& AUrl, THtmlViewerContentProfile AContentProfile,
                                                    bool AEnableJavaScriptEngine)
{
  // Without download dispatch the folder and both limits are not used, hence the empty and zero
  // arguments.
  return QueueRequest(AUrl, {}, QStringLiteral("GET"), {}, {}, AContentProfile, AEnableJavaScriptEngine, false, 0, 0);
}

uint64_t THtmlBrowserNavigationController::NavigateOrDownload(const QString& AUrl, const QString& ADownloadDirectory,
                                                              THtmlViewerContentProfile AContentProfile,
                                                              bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes,
                                                              int64_t AMaxDownloadBytes)
{
  // Refused before the generation moves, so a bad call leaves a running request untouched.
  if (HtmlLoadTrim(ADownloadDirectory).isEmpty() || AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0) return 0;
  return QueueRequest(AUrl, ADownloadDirectory, QStringLiteral("GET"), {}, {}, AContentProfile, AEnableJavaScriptEngine, true,
                      AMaxDocumentBytes, AMaxDownloadBytes);
}

uint64_t THtmlBrowserNavigationController::Submit(const QString& AUrl, const QString& ADownloadDirectory,
                                                  const QString& AContentType, const QByteArray& ABody,
                                                  THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine,
                                                  int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes)
{
  if (HtmlLoadTrim(ADownloadDirectory).isEmpty() || AMaxDocumentBytes <= 0 || AMaxDownloadBytes <= 0) return 0;
  return QueueRequest(AUrl, ADownloadDirectory, QStringLiteral("POST"), AContentType, ABody, AContentProfile,
                      AEnableJavaScriptEngine, true, AMaxDocumentBytes, AMaxDownloadBytes);
}

uint64_t THtmlBrowserNavigationController::QueueRequest(const QString& AUrl, const QString& ADownloadDirectory,
                                                        const QString& AMethod, const QString& AContentType,
                                                        const QByteArray& ABody, THtmlViewerContentProfile AContentProfile,
                                                        bool AEnableJavaScriptEngine, bool ADispatchDownloads,
                                                        int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes)
{
  const QString url = HtmlLoadTrim(AUrl);
  if (url.isEmpty()) return 0;
  uint64_t generation = 0;
  {
    std::scoped_lock lock(FLock);
    if (FStopping) return 0;
    // Counted up before use, so the first request gets 1 and 0 stays free to mean "not queued".
    // From here on the request before this one is stale.
    generation = ++FGeneration;
    // There is one slot and no queue: a request the worker has not taken yet is overwritten and
    // raises no result event.
    THtmlBrowserNavigationRequest& r = FPendingRequest;
    r.Generation = generation;
    r.Url = url;
    r.Method = HtmlLoadTrim(AMethod).toUpper();
    if (r.Method.isEmpty()) r.Method = QStringLiteral("GET");
    r.ContentType = HtmlLoadTrim(AContentType);
    // Built from pointer and size to get bytes of its own, zero bytes included; the worker reads
    // them after the caller has returned.
    r.Body = QByteArray(ABody.constData(), ABody.size());
    r.ContentProfile = AContentProfile;
    r.EnableJavaScriptEngine = AEnableJavaScriptEngine;
    r.DispatchDownloads = ADispatchDownloads;
    r.DownloadDirectory = HtmlLoadTrim(ADownloadDirectory);
    r.MaxDocumentBytes = AMaxDocumentBytes;
    r.MaxDownloadBytes = AMaxDownloadBytes;
    FHasPendingRequest = true;
    FBusy = true;
    // Follows the newest request: a plain Navigate after NavigateOrDownload turns it off again.
    FDownloadDispatchBusy = ADispatchDownloads;
    FWakeSignalled = true;
  }
  FWake.notify_one();
  // Outside the lock, because a handler that asks IsBusy locks FLock again, and a std::mutex must
  // not be locked twice by one thread.
  StateChanged();
  // The local value, not FGeneration: a handler may have queued another request in the meantime.
  return generation;
}

void THtmlBrowserNavigationController::Cancel()
{
  bool wasBusy = false;
  {
    std::scoped_lock lock(FLock);
    wasBusy = FBusy || FHasPendingRequest;
    // Moves even when idle. For a running fetch this is the whole cancel: its query turns true and
    // its result is dropped.
    ++FGeneration;
    FHasPendingRequest = false;
    FBusy = false;
    FDownloadDispatchBusy = false;
  }
  if (wasBusy) StateChanged();
}

bool THtmlBrowserNavigationController::IsRequestStale(uint64_t AGeneration) const
{
  std::scoped_lock lock(FLock);
  return FStopping || AGeneration != FGeneration;
}

bool THtmlBrowserNavigationController::TryTakePendingRequest(THtmlBrowserNavigationRequest& ARequest)
{
  std::scoped_lock lock(FLock);
  if (FStopping || !FHasPendingRequest) return false;
  // Copied out so that the UI thread can refill the slot during the fetch.
  ARequest = FPendingRequest;
  FHasPendingRequest = false;
  return true;
}

void THtmlBrowserNavigationController::Execute()
{
  for (;;) {
    {
      // The auto-reset wake event: one signal wakes one wait.
      std::unique_lock lock(FLock);
      // The flag keeps a signal given while the worker was busy, when a bare notify would be lost.
      // It also filters out spurious wakeups.
      FWake.wait(lock, [this] { return FWakeSignalled; });
      FWakeSignalled = false;
      if (FTerminated) return;
    }
    THtmlBrowserNavigationRequest request;
    // Picks up a request that arrived during the last fetch without waiting. Its signal is still
    // set, so the next wait returns at once, finds the slot empty and waits again.
    while (TryTakePendingRequest(request)) {
      ProcessRequest(request);
      std::scoped_lock lock(FLock);
      if (FTerminated) return;
    }
  }
}

void THtmlBrowserNavigationController::ProcessRequest(const THtmlBrowserNavigationRequest& ARequest)
{
  const THtmlBrowserCancelQuery cancelled = [this, generation = ARequest.Generation] {
    {
      // The inner block releases the lock before IsRequestStale takes it again.
      std::scoped_lock lock(FLock);
      if (FTerminated) return true;
    }
    return IsRequestStale(generation);
  };
  TOutcome outcome;
  outcome.Request = ARequest;
  try {
    if (ARequest.DispatchDownloads) {
      THtmlBrowserNavigationResourceResult result;
      outcome.Success = SharedBrowserResourceLoader().FetchNavigationRequest(
          ARequest.Url, ARequest.DownloadDirectory, ARequest.Method, ARequest.ContentType, ARequest.Body, result,
          ARequest.MaxDocumentBytes, ARequest.MaxDownloadBytes, cancelled);
      outcome.Kind = result.Kind;
      outcome.StatusCode = result.StatusCode;
      if (outcome.Success && result.Kind == hbnrkDocument)
        outcome.LoadResult = LoadBrowserDocumentHtml(result.Html, result.FinalUrl, cancelled);
      else if (outcome.Success && result.Kind == hbnrkDownload)
        outcome.Download = result.Download;
    } else {
      outcome.Success = LoadBrowserDocumentUrl(ARequest.Url, outcome.LoadResult, cancelled);
    }
  } catch (const Exception& e) {
    // Needed as a reset: the fetch may have set it to true before LoadBrowserDocumentHtml raised.
    outcome.Success = false;
    outcome.ErrorText = QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
  }
  // Stale results are not posted at all. A download that finished just before the cancel has its
  // file removed here.
  if (cancelled()) {
    if (outcome.Success) DeleteDownloadedFile(outcome.Download);
    return;
  }
  if (!outcome.Success && outcome.ErrorText.isEmpty()) outcome.ErrorText = QString::fromUtf8(kHtmlNavigationNoDocumentText);
  // The outcome travels by value, as this frame is gone when the call runs on FReceiver's thread.
  QMetaObject::invokeMethod(
      FReceiver.get(), [this, outcome] { DeliverResult(outcome); }, Qt::QueuedConnection);
}

void THtmlBrowserNavigationController::DeliverResult(const TOutcome& AOutcome)
{
  bool current = false;
  {
    std::scoped_lock lock(FLock);
    // The request may have gone stale while the call was queued. The busy flags are cleared only
    // for the current one; a late older result would otherwise mark a newer request as idle.
    current = !FStopping && AOutcome.Request.Generation == FGeneration;
    if (current) {
      FBusy = false;
      FDownloadDispatchBusy = false;
    }
  }
  if (!current) {
    if (AOutcome.Success) DeleteDownloadedFile(AOutcome.Download);
    return;
  }
  const QString& url = AOutcome.Request.Url;
  if (AOutcome.Success && AOutcome.Kind == hbnrkDocument) {
    const THtmlBrowserDocument doc = THtmlBrowserSession::DocumentFromLoadResult(
        url, AOutcome.LoadResult, AOutcome.Request.ContentProfile, AOutcome.Request.EnableJavaScriptEngine);
    // Pushed before OnCompleted, so the handler finds the page already current in the session. The
    // session's own OnChanged therefore comes first.
    FSession->PushDocument(doc);
    if (OnCompleted) OnCompleted(this, doc);
  } else if (AOutcome.Success && AOutcome.Kind == hbnrkDownload) {
    if (OnDownloadCompleted) OnDownloadCompleted(this, AOutcome.Download);
  } else if (AOutcome.Success && AOutcome.Kind == hbnrkNone) {
    if (OnNoContent) OnNoContent(this, url, AOutcome.StatusCode);
  } else {
    // Reached by every unsuccessful outcome, with either the exception text or the fixed message.
    if (OnFailed) OnFailed(this, url, AOutcome.ErrorText);
  }
  // Comes after the result event. If that handler queued a new request, IsBusy is true again by
  // now.
  StateChanged();
}
