#pragma once
// The navigation controller: fetches pages, submits forms and receives downloads for a browser
// session on one worker thread, through the shared resource loader. Only the newest request
// counts: each request and each cancel starts a new generation, and the results of older ones
// are dropped (a stale download leaves no file). Results reach the UI thread as queued calls,
// where a document is pushed onto the session and the host hears of it by an event.
//
// Threads: every public call and every event on the UI thread (the thread that created the
// controller); the worker only fetches. Destruction waits for the worker and drops its
// deliveries not yet run, so no event comes after it. The session is borrowed and must outlive
// the controller. Nothing here raises except the constructor (EArgumentNilException).
#include "html/viewer/browser/FvHtml.Viewer.BrowserSession.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

FV_DECLARE_EXCEPTION(EArgumentNilException, Exception);

class QObject;

struct THtmlBrowserNavigationRequest {
  uint64_t Generation = 0;
  QString Url;
  QString Method;  // "GET" or "POST"
  QString ContentType;
  QByteArray Body;
  THtmlViewerContentProfile ContentProfile = hvcpEmail;
  bool EnableJavaScriptEngine = false;
  bool DispatchDownloads = false;
  QString DownloadDirectory;
  int64_t MaxDocumentBytes = 0;
  int64_t MaxDownloadBytes = 0;
};

inline constexpr const char* kHtmlNavigationNoDocumentText = "Die URL lieferte kein darstellbares HTML-Dokument.";

class THtmlBrowserNavigationController {
public:
  explicit THtmlBrowserNavigationController(THtmlBrowserSession* ASession);
  ~THtmlBrowserNavigationController();
  THtmlBrowserNavigationController(const THtmlBrowserNavigationController&) = delete;
  THtmlBrowserNavigationController& operator=(const THtmlBrowserNavigationController&) = delete;

  std::function<void(THtmlBrowserNavigationController*, const THtmlBrowserDocument&)> OnCompleted;
  std::function<void(THtmlBrowserNavigationController*, const QString& AUrl, const QString& AErrorText)> OnFailed;
  std::function<void(THtmlBrowserNavigationController*, const QString& AUrl, int AStatusCode)> OnNoContent;
  std::function<void(THtmlBrowserNavigationController*, const THtmlBrowserDownloadResult&)> OnDownloadCompleted;
  std::function<void(THtmlBrowserNavigationController*)> OnStateChanged;

  // Each returns the generation of the queued request, 0 when nothing was queued (a blank
  // address; for the last two also a blank folder or a limit of 0 or less).
  uint64_t Navigate(const QString& AUrl, THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine);
  uint64_t NavigateOrDownload(const QString& AUrl, const QString& ADownloadDirectory, THtmlViewerContentProfile AContentProfile,
                              bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes, int64_t AMaxDownloadBytes);
  uint64_t Submit(const QString& AUrl, const QString& ADownloadDirectory, const QString& AContentType, const QByteArray& ABody,
                  THtmlViewerContentProfile AContentProfile, bool AEnableJavaScriptEngine, int64_t AMaxDocumentBytes,
                  int64_t AMaxDownloadBytes);
  void Cancel();

  uint64_t CurrentGeneration() const;
  bool IsBusy() const;
  bool IsDownloadDispatchBusy() const;
  static constexpr int WorkerLimit() { return 1; }

private:
  struct TOutcome;
  uint64_t QueueRequest(const QString& AUrl, const QString& ADownloadDirectory, const QString& AMethod,
                        const QString& AContentType, const QByteArray& ABody, THtmlViewerContentProfile AContentProfile,
                        bool AEnableJavaScriptEngine, bool ADispatchDownloads, int64_t AMaxDocumentBytes,
                        int64_t AMaxDownloadBytes);
  bool IsRequestStale(uint64_t AGeneration) const;
  bool TryTakePendingRequest(THtmlBrowserNavigationRequest& ARequest);
  void Execute();
  void ProcessRequest(const THtmlBrowserNavigationRequest& ARequest);
  void DeliverResult(const TOutcome& AOutcome);
  void StateChanged();

  THtmlBrowserSession* FSession;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FWakeSignalled = false;
  bool FTerminated = false;
  bool FBusy = false;
  bool FDownloadDispatchBusy = false;
  uint64_t FGeneration = 0;
  bool FHasPendingRequest = false;
  THtmlBrowserNavigationRequest FPendingRequest;
  bool FStopping = false;
  // Deliveries are queued calls on this object; deleting it drops those not yet run.
  std::unique_ptr<QObject> FReceiver;
  std::thread FWorker;
};

// Deletes a downloaded file that nobody will take (blank path or missing file: nothing).
void DeleteDownloadedFile(const THtmlBrowserDownloadResult& ADownload);
