#pragma once
// The signature summary of a document tab, worked out away from the UI thread. Asking for it
// answers at once with the last known text; when the document has changed since, one run
// starts on a worker over a copy of the document (taken once per Version) and OnReady tells the
// UI thread when a newer text is there. One run at a time: a change during a run is picked up
// by the next question after it ends, so an edit never re-verifies on the UI thread and a
// burst of edits never queues a run per edit.
//
// Ownership: the summary owns its worker; destroying it waits for the run in progress.
// Errors: a verifier that raises gives an empty text for that version. Threads: every method
// on the UI thread; the verifier runs on the worker.

#include "app/document/FolvaneApp.PageRender.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TfvDocument;

// Works out the summary of one document copy; runs on the worker thread.
using TfvSignatureVerifier = std::function<QString(TpdfDocument& ACopy)>;

// Counts the signature fields and the signed ones: "" without any, else "%d von %d
// Signaturfeldern signiert". Stands in until signatures are verified.
QString FvSignatureFieldSummary(TpdfDocument& ADocument);

class TfvSignatureSummary {
public:
  explicit TfvSignatureSummary(TfvSignatureVerifier AVerifier = &FvSignatureFieldSummary);
  ~TfvSignatureSummary();
  TfvSignatureSummary(const TfvSignatureSummary&) = delete;
  TfvSignatureSummary& operator=(const TfvSignatureSummary&) = delete;

  // The last known text; starts a run when ADocument's Version has not been summarised yet.
  QString Summary(TfvDocument& ADocument);
  // The Version the current text belongs to; -1 before the first run ended.
  int32_t SummaryVersion() const { return FVersion; }
  bool Running() const { return FThread.joinable() && !FDone; }
  int32_t Runs() const { return FRuns; }
  // Blocks until the run in progress ended and takes its result (tests and shutdown).
  void Wait();
  // Called on the UI thread (queued) when a run has delivered a new text.
  std::function<void()> OnReady;

private:
  void Take();

  TfvSignatureVerifier FVerifier;
  QString FText;
  int32_t FVersion = -1;
  int32_t FStartedVersion = -1;
  const TfvDocument* FDoc = nullptr;
  const TfvDocument* FRunDoc = nullptr;  // the document of the run going or last ended
  int32_t FRunVersion = -1;
  int32_t FRuns = 0;
  std::thread FThread;
  std::atomic<bool> FDone{true};
  std::mutex FLock;
  QString FPendingText;
  std::shared_ptr<std::atomic<bool>> FAlive;
  std::unique_ptr<class QObject> FReceiver;
};
