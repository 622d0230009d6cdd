/*
 * Runs one document-reading job at a time on a worker thread and brings its results back to the UI
 * thread. Start ends the previous run through Cancel, takes a new generation number and launches
 * the thread. What the worker sends goes through one posting function tied to that number. The end
 * notice uses the same queue, so it arrives behind the batches.
 */
#include "app/panels/FolvaneApp.PanelFill.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>

TfvPanelFill::~TfvPanelFill() { Cancel(); }

void TfvPanelFill::Cancel()
{
  // Raised before the join, so a batch posted while the join waits already carries an outdated
  // number.
  ++FGeneration;
  FRunning = false;
  if (FCancel) *FCancel = true;
  // A std::thread that is still joinable when reassigned or destroyed terminates the program.
  if (FThread.joinable()) FThread.join();
  FCancel.reset();
}

void TfvPanelFill::Start(TfvDocumentOpener AOpener, TWork AWork, std::function<void()> ADone)
{
  Cancel();
  const uint64_t generation = ++FGeneration;
  FRunning = true;
  ++FRuns;
  FCancel = std::make_shared<std::atomic<bool>>(false);
  QObject* receiver = FReceiver.data();
  // Posted calls check the generation on the UI thread: a later run or a cancel drops them.
  const TPost post = [this, receiver, generation](std::function<void()> AOnUi) {
    QMetaObject::invokeMethod(
        receiver,
        [this, generation, onUi = std::move(AOnUi)] {
          if (generation == FGeneration) onUi();
        },
        Qt::QueuedConnection);
  };
  FThread = std::thread([cancel = FCancel, opener = std::move(AOpener), work = std::move(AWork), post,
                         done = std::move(ADone), this, generation] {
    try {
      std::unique_ptr<TpdfDocument> copy = opener ? opener() : nullptr;
      if (copy && !*cancel) work(*copy, *cancel, post);
    } catch (const std::exception&) {
      // The rows delivered so far stay; the run just ends.
    }
    if (*cancel) return;
    post([this, generation, done] {
      if (generation != FGeneration) return;
      FRunning = false;
      if (done) done();
    });
  });
}

void TfvPanelFill::Wait()
{
  while (FRunning) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
