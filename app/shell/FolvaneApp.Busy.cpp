/*
 * Runs a piece of work behind a busy window, either on the calling thread or on a worker thread
 * while a local event loop keeps the window alive. One shared state holds the current run; FvBusy
 * fills it and its cleanup object empties it on every way out. Progress reaches the window through
 * FvBusyStep, which stores the values, and Pump, which paints them at a limited rate. Calls meant
 * for the UI are held back while the worker runs and posted once it has ended.
 */
#include "app/shell/FolvaneApp.Busy.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Progress.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace {

// A steady clock never jumps when the system time is changed, so elapsed times cannot turn
// negative.
int64_t SteadyMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct TBusyState {
  int Level = 0;
  std::unique_ptr<TfvBusyDialog> Dialog;
  std::thread::id UiThread;
  std::atomic<std::thread::id> WorkerId{};
  std::atomic<bool> WorkerRunning{false};
  std::atomic<bool> Cancellable{false};
  std::atomic<bool> CancelRequested{false};
  const void* Document = nullptr;
  int ShownCount = 0;
  QString LastTitle;
  QString LastText;
  std::atomic<int> MaxPercent{0};
  bool Visible = false;
  int ModalDepth = 0;
  TfvBusyViewFactory Factory;
  TfvBusyClock Clock;
  // Guards Dialog against FvBusyStep from other threads and the held calls.
  std::mutex Lock;
  std::vector<std::function<void()>> Held;
};

TBusyState& State()
{
  static TBusyState state;
  return state;
}

int Percent(int32_t ADone, int32_t ATotal)
{
  // Callers make sure that ATotal is above 0. Computing in double keeps ADone * 100 from
  // overflowing 32 bits, and the clamp catches a count beyond the total: 12 of 10 gives 100.
  const double p = FvRoundHalfEven(double(ADone) * 100.0 / double(ATotal));
  return int(std::clamp(p, 0.0, 100.0));
}

void Post(std::function<void()> ACall)
{
  // With an application the call waits for its event loop; without one it runs at once on the
  // calling thread.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(ACall), Qt::QueuedConnection);
  } else {
    ACall();
  }
}

// Releases the calls held back while the worker ran.
void ReleaseHeld()
{
  auto& s = State();
  std::vector<std::function<void()>> held;
  {
    // Flag and list change under the same lock FvBusyPostToUi takes, so no call can slip into the
    // list after it was emptied. The calls are posted after unlocking because without an
    // application they run right here and may need the lock themselves.
    std::scoped_lock lock(s.Lock);
    s.WorkerRunning = false;
    held.swap(s.Held);
  }
  for (auto& call : held) Post(std::move(call));
}

void RunInWorker(const std::function<void()>& AWork)
{
  auto& s = State();
  std::exception_ptr error;
  std::atomic<bool> done{false};
  std::unique_ptr<QEventLoop> loop;
  std::unique_ptr<QTimer> pump;
  if (QCoreApplication::instance()) {
    loop = std::make_unique<QEventLoop>();
    pump = std::make_unique<QTimer>();
    pump->setInterval(10);
    QObject::connect(pump.get(), &QTimer::timeout, [] {
      if (State().Dialog) State().Dialog->Pump(false);
    });
  }
  QEventLoop* loopPtr = loop.get();
  s.WorkerRunning = true;
  std::thread worker([&] {
    s.WorkerId = std::this_thread::get_id();
    try {
      // An exception leaving a thread function would end the program. It is kept instead and
      // raised again on the calling thread after the join.
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    // Queued, because a quit() made before exec() has started would be lost; the posted one waits
    // until the loop runs.
    if (loopPtr) QMetaObject::invokeMethod(loopPtr, [loopPtr] { loopPtr->quit(); }, Qt::QueuedConnection);
  });
  try {
    if (loop) {
      pump->start();
      // QCoreApplication::exit also ends this loop; only the worker's end may.
      while (!done) loop->exec();
      pump->stop();
    }
  } catch (...) {
    // The worker uses local variables of this function and a joinable thread must not be
    // destroyed, so it is awaited before the exception goes on.
    worker.join();
    s.WorkerId = std::thread::id();
    ReleaseHeld();
    throw;
  }
  worker.join();
  s.WorkerId = std::thread::id();
  ReleaseHeld();
  // Paints the last values, which the rate limit may have held back.
  if (s.Dialog) s.Dialog->Pump(true);
  if (error) std::rethrow_exception(error);
}

}  // namespace

TfvBusyDialog::TfvBusyDialog(const QString& ATitle, std::unique_ptr<IfvBusyView> AView, TfvBusyClock AClock)
    : FView(std::move(AView)), FClock(AClock ? std::move(AClock) : TfvBusyClock(SteadyMs))
{
  (void)ATitle;
  FStart = FClock();
  FStatus = FvTr(QStringLiteral("Bitte warten …"));
  FDirty = true;
}

TfvBusyDialog::~TfvBusyDialog() = default;

void TfvBusyDialog::Step(int32_t ADone, int32_t ATotal, const QString& AText)
{
  bool force = false;
  {
    std::scoped_lock lock(FLock);
    FDone = ADone;
    FTotal = ATotal;
    // Only a new, non-empty text forces a repaint; mere counting stays subject to the rate limit.
    force = !AText.isEmpty() && AText != FText;
    FText = AText;
    FDirty = true;
    if (ATotal > 0) {
      const int p = Percent(ADone, ATotal);
      auto& max = State().MaxPercent;
      if (p > max) max = p;
    }
  }
  // On a worker the values are only stored, and the timer in RunInWorker paints them. On the UI
  // thread no event loop is turning during the work, so events are processed here after a repaint.
  if (std::this_thread::get_id() == State().UiThread) {
    if (Pump(force) && QCoreApplication::instance()) QCoreApplication::processEvents();
  }
}

bool TfvBusyDialog::Pump(bool AForce)
{
  const int64_t t = FClock() - FStart;
  // Leaves at least 50 ms between unforced paints: after one at 100, a call at 149 is skipped and
  // one at 150 paints.
  if (!AForce && t - FLastPaint <= 49) return false;
  FLastPaint = t;
  int32_t done, total;
  QString text;
  {
    std::scoped_lock lock(FLock);
    done = FDone;
    total = FTotal;
    text = FText;
    FDirty = false;
  }
  const double w = kFvBusyTrackWidth;
  TfvBusyFrame frame;
  if (total > 0) {
    const int p = Percent(done, total);
    FStatus = !text.isEmpty() ? text
                              : FvTrFmt(QStringLiteral("%d von %d (%d %%)"),
                                        {std::min<int64_t>(int64_t(done) + 1, total), total, p});
    frame.BarLeft = 0;
    frame.BarWidth = std::max(w * p / 100.0, 6.0);
  } else {
    if (!text.isEmpty()) FStatus = text;
    frame.BarWidth = w / 4;
    // Without a total, a quarter-width bar swings between both ends of the track, once to and fro
    // in about 2.5 s.
    frame.BarLeft = (w - w / 4) * (0.5 * std::sin(double(t) / 400.0) + 0.5);
  }
  State().LastText = FStatus;
  frame.Status = FStatus;
  const int64_t s = t / 1000;
  // 65432 ms reads "1:05"; minutes run on past 59.
  frame.Time = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  frame.Forced = AForce;
  FLastFrame = frame;
  if (FView) FView->Update(frame);
  return true;
}

void FvBusy(const QString& ATitle, const std::function<void()>& AWork, bool AOnUiThread,
            const std::function<void()>& ACompletion, const void* ADocument, bool ACancellable)
{
  auto& s = State();
  // Work started inside a run joins it: it is executed directly on the current thread, with no
  // second window, and its title, document and cancel setting are ignored.
  if (s.Level > 0) {
    AWork();
    if (ACompletion) ACompletion();
    return;
  }
  s.Level = 1;
  s.MaxPercent = 0;
  s.UiThread = std::this_thread::get_id();
  s.Document = ADocument;
  s.CancelRequested = false;
  s.Cancellable = ACancellable;
  const TpdfProgressProc saved = PdfProgressHook;
  // Runs on every way out: the hook back, the window gone, the level down.
  struct TCleanup {
    TBusyState& S;
    TpdfProgressProc Saved;
    ~TCleanup()
    {
      PdfProgressHook = Saved;
      std::unique_ptr<TfvBusyDialog> dialog;
      {
        std::scoped_lock lock(S.Lock);
        // Taken out under the lock so that a step from another thread finds either a whole dialog
        // or none; it is destroyed after unlocking.
        dialog = std::move(S.Dialog);
      }
      S.Visible = false;
      dialog.reset();
      S.Document = nullptr;
      S.Cancellable = false;
      S.CancelRequested = false;
      S.Level = 0;
    }
  } cleanup{s, saved};

  auto dialog = std::make_unique<TfvBusyDialog>(ATitle, s.Factory ? s.Factory(ATitle) : nullptr, s.Clock);
  TfvBusyDialog* d = dialog.get();
  {
    std::scoped_lock lock(s.Lock);
    s.Dialog = std::move(dialog);
  }
  ++s.ShownCount;
  s.LastTitle = ATitle;
  s.LastText = FvTr(QStringLiteral("Bitte warten …"));
  if (d->View()) {
    if (ACancellable) d->View()->SetCancellable();
    d->View()->Show(s.LastText);
  }
  d->Pump(true);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  // Forced, since it follows the first paint too closely for the rate limit.
  d->Pump(true);
  s.Visible = d->View() && d->View()->Visible();

  PdfProgressHook = [](int32_t ADone, int32_t ATotal) { FvBusyStep(ADone, ATotal, QString()); };
  if (AOnUiThread) {
    AWork();
  } else {
    RunInWorker(AWork);
  }
  // Skipped when the work throws. The run still counts as active here, so an FvBusy inside the
  // completion is nested.
  if (ACompletion) ACompletion();
}

void FvBusyStep(int32_t ADone, int32_t ATotal, const QString& AText)
{
  auto& s = State();
  if (std::this_thread::get_id() == s.UiThread) {
    if (s.Dialog) s.Dialog->Step(ADone, ATotal, AText);
    return;
  }
  std::scoped_lock lock(s.Lock);
  if (s.Dialog) s.Dialog->Step(ADone, ATotal, AText);
}

void FvBusyRequestCancel()
{
  auto& s = State();
  // Sets a flag only; the work has to ask FvBusyCancelRequested and stop by itself. Cleanup clears
  // the flag, so it must be read before FvBusy returns.
  if (s.Cancellable) s.CancelRequested = true;
}

bool FvBusyCancelRequested() { return State().CancelRequested; }

bool FvBusyActive() { return State().Level > 0; }
int FvBusyShownCount() { return State().ShownCount; }
QString FvBusyLastTitle() { return State().LastTitle; }
QString FvBusyLastText() { return State().LastText; }
int FvBusyMaxPercent() { return State().MaxPercent; }
bool FvBusyDialogVisible() { return State().Visible; }

bool FvBusyInWorkerThread()
{
  const std::thread::id id = State().WorkerId;
  return id != std::thread::id() && id == std::this_thread::get_id();
}

bool FvBusyDocumentInUse(const void* ADocument)
{
  const auto& s = State();
  // A run that named no document blocks all of them. Work on the UI thread never counts as use.
  return s.WorkerRunning && (s.Document == nullptr || s.Document == ADocument);
}

void FvBusyPostToUi(std::function<void()> ACall)
{
  auto& s = State();
  {
    std::scoped_lock lock(s.Lock);
    if (s.WorkerRunning) {
      s.Held.push_back(std::move(ACall));
      return;
    }
  }
  Post(std::move(ACall));
}

bool FvUiBlocked() { return FvBusyActive() || State().ModalDepth > 0; }

TfvModalScope::TfvModalScope() { ++State().ModalDepth; }
TfvModalScope::~TfvModalScope() { --State().ModalDepth; }
int FvModalDepth() { return State().ModalDepth; }

// Factory and clock are read when a dialog is created, so a change takes effect with the next run.
// Without a factory the run has no window but still counts progress.
void FvBusySetViewFactory(TfvBusyViewFactory AFactory) { State().Factory = std::move(AFactory); }
void FvBusySetClock(TfvBusyClock AClock) { State().Clock = std::move(AClock); }
