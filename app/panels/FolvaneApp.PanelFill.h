#pragma once
// Fills a side panel away from the UI thread: a worker opens its own copy of the document (a
// document is used by one thread at a time) and reads it in batches, each batch handed to the
// UI thread as a queued call. A new run, Cancel or the owner's end stops the run between
// batches; calls queued by a stopped run are dropped, so a panel only ever shows rows of its
// latest run.
//
// Ownership: the fill owns its thread; the receiver (the panel) owns the fill and outlives it.
// Errors: what the worker raises ends the run quietly (the rows delivered so far stay).
// Threads: Start, Cancel, Wait and Running are for the UI thread; the work function runs on the
// worker and reaches the UI only through APost.

#include "app/document/FolvaneApp.PageRender.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class TfvPanelFill {
public:
  // Queues AOnUi to the UI thread; it runs only while the run that queued it is current.
  using TPost = std::function<void(std::function<void()> AOnUi)>;
  // The worker's job: reads ACopy, checks ACancel between batches, posts each batch.
  using TWork = std::function<void(TpdfDocument& ACopy, const std::atomic<bool>& ACancel, const TPost& APost)>;

  explicit TfvPanelFill(QObject* AReceiver) : FReceiver(AReceiver) {}
  // Cancels and joins.
  ~TfvPanelFill();
  TfvPanelFill(const TfvPanelFill&) = delete;
  TfvPanelFill& operator=(const TfvPanelFill&) = delete;

  // Cancels a run still going, then starts AWork on the copy AOpener opens; ADone runs on the
  // UI thread after the run's last batch (not for a cancelled run).
  void Start(TfvDocumentOpener AOpener, TWork AWork, std::function<void()> ADone = {});
  // Stops the run (waits for the batch in hand); its queued batches are dropped.
  void Cancel();
  // A run has started and not yet delivered its end.
  bool Running() const { return FRunning; }
  // Runs the UI thread's event loop until the current run has delivered everything.
  void Wait();
  // Runs started so far (tests see that a refresh started one).
  int32_t Runs() const { return FRuns; }

private:
  QPointer<QObject> FReceiver;
  std::thread FThread;
  std::shared_ptr<std::atomic<bool>> FCancel;
  uint64_t FGeneration = 0;  // UI thread only: the current run
  bool FRunning = false;
  int32_t FRuns = 0;
};
